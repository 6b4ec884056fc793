// The keys the player answers besides Space and Esc, taken by their place on the keyboard
// (virtual-key codes, the same under any layout), and their arithmetic. Pure, built and tested on
// any system.
#pragma once

#include <stdint.h>
#include <string>

enum class KeyAction {
    None,
    SeekBack,      // Left: 5 s back
    SeekForward,   // Right: 5 s forward
    First,         // Home: the first frame
    StepBack,      // ,: one frame back, paused
    StepForward,   // .: one frame forward, paused
    VolumeUp,      // Up: a sixteenth louder
    VolumeDown,    // Down: a sixteenth softer
    Mute,          // M: silent, and back to the volume before
    NextMovie,     // Page Down: the next movie of the folder
    PreviousMovie, // Page Up: the previous one
    SwitchScreen,  // F: whole screen and back
    Facts,         // I: the movie's facts over the picture
    SaveFrame,     // S: the frame on screen as a PNG
};

KeyAction ActionForKey(uint32_t virtualKey);

const int32_t SeekStepSeconds = 5;

// The frame (from 1) to show after a seek of `seconds` from the frame on screen (0: none yet):
// seconds * rate / div frames away, truncated, held within 1..frameCount. A movie without frames
// or without a rate stays at the first frame, or where it is.
uint32_t SeekTarget(uint32_t shownFrame, uint32_t frameCount, uint32_t frameRate, uint32_t frameRateDiv,
                    int32_t seconds);

// The frame to show for a step of one frame back (-1) or forward (+1) from the frame on screen,
// never past the first or the last.
uint32_t StepTarget(uint32_t shownFrame, uint32_t frameCount, int32_t direction);

// A wave-out volume (one channel, 0..0xFFFF) one sixteenth of the full scale up (+1) or down (-1):
// the volume is taken at its nearest sixteenth, so steps always land on the same sixteen levels.
uint16_t VolumeStep(uint16_t volume, int32_t direction);

// Texts shown over the picture, as Windows-1251 bytes.
const uint32_t PositionShownMs = 1500; // after a seek, a step or a volume key
const uint32_t FactsShownMs = 5000;    // the I key's facts
const uint32_t SavedShownMs = 3000;    // where the S key saved the frame
// "hh:mm:ss" of a time in milliseconds (hours past 99 keep their digits).
std::string ClockText(uint64_t ms);
// "00:01:23 / 00:03:00": the time of the frame on screen (frame n starts at (n - 1) / rate) and
// the movie's duration (frameCount / rate); "00:00:00" where there is no rate.
std::string PositionText(uint32_t shownFrame, uint32_t frameCount, uint32_t frameRate, uint32_t frameRateDiv);
// "Громкость: N%" of a wave-out volume, rounded to whole percent.
std::string VolumeText(uint16_t volume);

struct MovieFacts {
    std::string fileName; // without its folder
    uint32_t width, height;
    uint32_t frameRate, frameRateDiv;
    uint32_t shownFrame, frameCount;
    uint32_t soundRate, soundBits, soundChannels; // the sound track's format; rate 0: no track
};
// "Звук: 22050 Гц, 16 бит, стерео", or "Звук: нет" for a rate of 0.
std::string SoundText(uint32_t rate, uint32_t bits, uint32_t channels);
// The I key's lines: file name, size, frame rate as a fraction and a decimal, frame N of M, time
// and duration, sound format.
std::string FactsText(const MovieFacts& facts);
