/*
 * Stateless arithmetic on header values: the sizes and progress a conversion needs are derived
 * from dimensions, sound format and frame counts, with zero divisors handled first.
 */
#include "MovieFormat.h"

PcmFormat MakePcmFormat(uint32_t frequency, uint32_t bitsPerSample, uint32_t channels) {
    PcmFormat format;
    format.formatTag = 1;
    format.channels = static_cast<uint16_t>(channels);
    format.samplesPerSec = frequency;
    format.bitsPerSample = static_cast<uint16_t>(bitsPerSample);
    // Computed from the fields already narrowed to 16 bits: 16 bits and 2 channels give (16 * 2) /
    // 8 = 4 bytes.
    format.blockAlign = static_cast<uint16_t>((format.bitsPerSample * format.channels) / 8);
    format.avgBytesPerSec = format.blockAlign * frequency;
    format.cbSize = sizeof(PcmFormat);
    return format;
}

uint32_t AudioSampleCount(uint32_t byteCount, uint16_t blockAlign) {
    if (blockAlign == 0) return 0;
    return byteCount / blockAlign;
}

bool DecodedFrameBytes(uint32_t width, uint32_t height, uint32_t* bytes) {
    if (width == 0 || height == 0) return false;
    const uint64_t packedRow = static_cast<uint64_t>(width) * 3;
    // Rounds up to a multiple of 4: a width of 5 gives 15 packed and 16 padded bytes.
    const uint64_t paddedRow = (packedRow + 3) & ~static_cast<uint64_t>(3);
    if (40 + paddedRow * height > 0x7FFFFFFF) return false;
    *bytes = static_cast<uint32_t>(packedRow * height);
    return true;
}

int32_t ProgressPercent(uint32_t currentFrame, uint32_t frameCount) {
    if (frameCount == 0) return 100;
    // In double precision 10 of 200 frames is 5, 198 of 200 is 99.
    double hundredth = frameCount * 0.01;
    double percent = currentFrame / hundredth;
    if (percent >= 100.0) return 100;
    return static_cast<int32_t>(percent);
}
