// The movie as the conversion hands it on, apart from any output's format: the sound's PCM
// format, the size of a decoded frame, and the progress through the movie. Builds on any system.
#pragma once

#include <stdint.h>

#pragma pack(push, 1)
// Same layout as WAVEFORMATEX.
struct PcmFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(PcmFormat) == 18, "WAVEFORMATEX is 18 bytes");

// PCM format of a Bink audio track.
PcmFormat MakePcmFormat(uint32_t frequency, uint32_t bitsPerSample, uint32_t channels);

// Whole samples in byteCount bytes of audio whose samples are blockAlign bytes.
uint32_t AudioSampleCount(uint32_t byteCount, uint16_t blockAlign);

// Bytes of one decoded frame (packed rows of width * 3 bytes). False when the picture is empty
// or too big to address: the frame, also with its rows padded to 4 bytes behind a 40-byte
// bitmap header as outputs copy it, must fit a signed 32-bit byte count.
bool DecodedFrameBytes(uint32_t width, uint32_t height, uint32_t* bytes);

// Percent done after frame currentFrame (from 1) of frameCount, truncated, at most 100.
int32_t ProgressPercent(uint32_t currentFrame, uint32_t frameCount);
