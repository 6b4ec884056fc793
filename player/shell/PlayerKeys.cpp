/*
 * Turns virtual keys into actions, works out the frame or volume an action leads to, and words the
 * texts shown over the picture. Frames count from 1, and a rate is a fraction, frameRate over
 * frameRateDiv, either part of which may be 0. The functions keep no state, so a caller passes in
 * the current frame or volume and applies the result itself.
 */
#include "shell/PlayerKeys.h"

#include <stdio.h>

// The codes are written as numbers because this file does without windows.h. A letter key's code
// is its capital letter, whether or not Shift is held.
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
    case 'I':
        return KeyAction::Facts;
    case 'S':
        return KeyAction::SaveFrame;
    default:
        return KeyAction::None;
    }
}

// Takes a signed 64-bit frame so that a seek to before the start arrives as a negative number and
// becomes 1. A frameCount of 0 sets no upper limit.
static uint32_t Clamp(int64_t frame, uint32_t frameCount) {
    if (frame < 1) return 1;
    if (frameCount && frame > frameCount) return frameCount;
    return (uint32_t)frame;
}

uint32_t SeekTarget(uint32_t shownFrame, uint32_t frameCount, uint32_t frameRate, uint32_t frameRateDiv,
                    int32_t seconds) {
    if (frameRateDiv == 0) return Clamp(shownFrame, frameCount);
    // The cast comes first: in integers, negative seconds times an unsigned rate would wrap. At
    // 30000/1001, 5 s are 149.85 frames, cut to 149; 5 s back from frame 100 gives -49, held at 1.
    int64_t frames = (int64_t)((double)seconds * frameRate / frameRateDiv);
    return Clamp((int64_t)shownFrame + frames, frameCount);
}

uint32_t StepTarget(uint32_t shownFrame, uint32_t frameCount, int32_t direction) {
    return Clamp((int64_t)shownFrame + (direction < 0 ? -1 : 1), frameCount);
}

uint16_t VolumeStep(uint16_t volume, int32_t direction) {
    // Rounds to the nearest sixteenth: 30000 is level 7, one step up is level 8, and that is
    // returned as 32767. Read again, 32767 is still level 8, so the cut fraction does not add up
    // over many steps.
    int32_t level = (volume * 16 + 0x7FFF) / 0xFFFF;
    level += direction < 0 ? -1 : 1;
    if (level < 0) level = 0;
    if (level > 16) level = 16;
    return (uint16_t)(level * 0xFFFF / 16);
}

std::string ClockText(uint64_t ms) {
    uint64_t seconds = ms / 1000;
    char text[32];
    snprintf(text, sizeof text, "%02llu:%02u:%02u", (unsigned long long)(seconds / 3600),
             (unsigned)(seconds / 60 % 60), (unsigned)(seconds % 60));
    return text;
}

static uint64_t FramesToMs(uint64_t frames, uint32_t frameRate, uint32_t frameRateDiv) {
    if (frameRate == 0) return 0;
    return (uint64_t)((double)frames * frameRateDiv * 1000.0 / frameRate);
}

std::string PositionText(uint32_t shownFrame, uint32_t frameCount, uint32_t frameRate,
                         uint32_t frameRateDiv) {
    // Frame 1 starts at 0, and frame 0 must not reach the unsigned subtraction. At 30/1, frame 31
    // is at 1000 ms.
    uint64_t at = shownFrame > 1 ? FramesToMs(shownFrame - 1, frameRate, frameRateDiv) : 0;
    return ClockText(at) + " / " + ClockText(FramesToMs(frameCount, frameRate, frameRateDiv));
}

std::string VolumeText(uint16_t volume) {
    char text[64];
    snprintf(text, sizeof text, "Громкость: %u%%", (unsigned)((volume * 100u + 0x7FFF) / 0xFFFF));
    return text;
}

// Russian chooses the noun's form by the last digits: 1 and 21 take the first, 2 to 4 and 22 the
// second, 5 and 11 to 14 the third.
static const char* ChannelsWord(uint32_t channels) {
    if (channels % 10 == 1 && channels % 100 != 11) return "канал";
    if (channels % 10 >= 2 && channels % 10 <= 4 && (channels % 100 < 12 || channels % 100 > 14))
        return "канала";
    return "каналов";
}

std::string SoundText(uint32_t rate, uint32_t bits, uint32_t channels) {
    if (rate == 0) return "Звук: нет";
    char layout[32];
    if (channels == 1)
        snprintf(layout, sizeof layout, "моно");
    else if (channels == 2)
        snprintf(layout, sizeof layout, "стерео");
    else
        snprintf(layout, sizeof layout, "%u %s", channels, ChannelsWord(channels));
    char text[96];
    snprintf(text, sizeof text, "Звук: %u Гц, %u бит, %s", rate, bits, layout);
    return text;
}

// The name goes in whole, however long; the numbers' lines have a bounded length.
std::string FactsText(const MovieFacts& f) {
    char numbers[256];
    // 30000/1001 prints as 29.970; a divisor of 0 prints as 0.000.
    double fps = f.frameRateDiv ? (double)f.frameRate / f.frameRateDiv : 0.0;
    snprintf(numbers, sizeof numbers,
             "Размер: %ux%u\n"
             "Частота кадров: %u/%u (%.3f)\n"
             "Кадр %u из %u\n"
             "Время: ",
             f.width, f.height, f.frameRate, f.frameRateDiv, fps, f.shownFrame, f.frameCount);
    return f.fileName + "\n" + numbers +
           PositionText(f.shownFrame, f.frameCount, f.frameRate, f.frameRateDiv) + "\n" +
           SoundText(f.soundRate, f.soundBits, f.soundChannels);
}
