// The control panel's arithmetic: seek and volume scales and the panel's place under the main
// window. Pure functions, built and tested on any system.
#pragma once

#include <stdint.h>

const int seekBarMax = 99;
const int volumeBarMax = 16383;

// Seek bar position for frame n (the next to be shown) of t: n / t * 100, truncated. 0 without
// frames; may be 100 at the last frame, one past the bar's end.
int SeekBarPosition(uint32_t nextFrame, uint32_t frameCount);
// Frame to go to when the seek bar is let go at position p: frameCount * (p * 0.01), truncated.
uint32_t SeekTargetFrame(uint32_t frameCount, int position);
// waveOutSetVolume value for volume bar position p (0 at the top, the loudest): (16383 - p) * 4
// in both channels.
uint32_t VolumeFromPosition(int position);
// Volume bar position showing the louder channel of a waveOutGetVolume value.
int PositionFromVolume(uint32_t volume);

struct PanelRect {
    int left, top, right, bottom;
};

struct PanelPlacement {
    int x, y, width, height;
    bool show; // false when the main window's corner is far off screen, as a minimised one's is
};

// Where the panel goes for a main window rectangle; frameX/frameY are the dialog-frame metrics.
PanelPlacement PlacePanelRect(const PanelRect& mainRect, int panelHeight, int leastWidth, int frameX,
                              int frameY, int screenHeight);
