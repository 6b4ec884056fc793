/*
 * Converts playback values to slider positions and back, and works out the panel's rectangle,
 * using only its arguments and the two bar limits.
 */
#include "panel/PanelMath.h"

int SeekBarPosition(uint32_t nextFrame, uint32_t frameCount) {
    if (frameCount == 0) return 0;
    double position = (double)nextFrame / (double)frameCount * 100.0;
    // A frame number past the count must not overflow the conversion.
    if (position > 100.0) return 100;
    return (int)position;
}

uint32_t SeekTargetFrame(uint32_t frameCount, int position) {
    if (position < 0) position = 0;
    if (position > seekBarMax) position = seekBarMax;
    // Position 50 of a 200-frame movie gives frame 100; the bar ends at 99, so the last hundredth
    // is out of reach.
    double fraction = position * 0.01;
    return (uint32_t)(frameCount * fraction);
}

uint32_t VolumeFromPosition(int position) {
    if (position < 0) position = 0;
    if (position > volumeBarMax) position = volumeBarMax;
    // The multiplier puts four times the level in each 16-bit half; the largest, 16383 * 4 =
    // 65532, does not carry into the upper one.
    return (uint32_t)(volumeBarMax - position) * 0x00040004u;
}

int PositionFromVolume(uint32_t volume) {
    uint32_t left = volume & 0xFFFF;
    uint32_t right = volume >> 16;
    uint32_t louder = left > right ? left : right;
    // Dividing by 4 undoes that scale: 0xFFFF becomes 16383, giving position 0.
    return volumeBarMax - (int)(louder >> 2);
}

PanelPlacement PlacePanelRect(const PanelRect& m, int panelHeight, int leastWidth, int frameX, int frameY,
                              int screenHeight) {
    PanelPlacement p;
    p.width = m.right - m.left - 2 * frameX;
    if (p.width < leastWidth) p.width = leastWidth;
    p.height = panelHeight;
    p.x = m.left + frameX;
    p.y = m.bottom;
    // Near the screen's bottom the panel lies over the main window instead of below it.
    if (m.bottom > screenHeight - panelHeight) p.y = m.bottom - panelHeight - frameY;
    p.show = m.left >= -30 && m.top >= -30;
    return p;
}
