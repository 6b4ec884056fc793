#include "shell/PlayerKeys.h"

KeyAction ActionForKey(uint32_t virtualKey) {
    switch (virtualKey) {
    case 0x25: // VK_LEFT
        return KeyAction::SeekBack;
    case 0x27: // VK_RIGHT
        return KeyAction::SeekForward;
    case 0x24: // VK_HOME
        return KeyAction::First;
    case 0xBC: // VK_OEM_COMMA
        return KeyAction::StepBack;
    case 0xBE: // VK_OEM_PERIOD
        return KeyAction::StepForward;
    case 0x26: // VK_UP
        return KeyAction::VolumeUp;
    case 0x28: // VK_DOWN
        return KeyAction::VolumeDown;
    case 'M':
        return KeyAction::Mute;
    case 0x22: // VK_NEXT, Page Down
        return KeyAction::NextMovie;
    case 0x21: // VK_PRIOR, Page Up
        return KeyAction::PreviousMovie;
    case 'F':
        return KeyAction::SwitchScreen;
    default:
        return KeyAction::None;
    }
}

static uint32_t Clamp(int64_t frame, uint32_t frameCount) {
    if (frame < 1) return 1;
    if (frameCount && frame > frameCount) return frameCount;
    return (uint32_t)frame;
}

uint32_t SeekTarget(uint32_t shownFrame, uint32_t frameCount, uint32_t frameRate, uint32_t frameRateDiv,
                    int32_t seconds) {
    if (frameRateDiv == 0) return Clamp(shownFrame, frameCount);
    int64_t frames = (int64_t)((double)seconds * frameRate / frameRateDiv);
    return Clamp((int64_t)shownFrame + frames, frameCount);
}

uint32_t StepTarget(uint32_t shownFrame, uint32_t frameCount, int32_t direction) {
    return Clamp((int64_t)shownFrame + (direction < 0 ? -1 : 1), frameCount);
}

uint16_t VolumeStep(uint16_t volume, int32_t direction) {
    int32_t level = (volume * 16 + 0x7FFF) / 0xFFFF;
    level += direction < 0 ? -1 : 1;
    if (level < 0) level = 0;
    if (level > 16) level = 16;
    return (uint16_t)(level * 0xFFFF / 16);
}
