/*
 * Estimates how large a movie's uncompressed AVI would be from its dimensions, frame count and
 * sound, and compares that with a limit to choose the writer.
 */
#include "AviChoice.h"

#include "AviLogic.h"

uint64_t FullFrameAviBytes(const SinkMovie& movie) {
    const uint64_t frameBytes = static_cast<uint64_t>(DibRowStride(movie.width)) * movie.height;
    const uint64_t frames = movie.frameCount;
    uint64_t bytes = AviFileMargin + 8 + frames * (8 + frameBytes + (frameBytes & 1) + 16);
    if (movie.hasAudio && movie.audio.blockAlign > 0) {
        // A movie without timing is written at a frame a second.
        const StreamRate fps = VideoStreamRate(movie.rate, movie.divisor);
        const uint64_t rate = movie.audio.samplesPerSec;
        // Rounded up: 300 frames at 30/1 with 44100 Hz sound give 441000 samples, plus 300 and
        // 44100 to spare.
        const uint64_t samples = (frames * rate * fps.scale + fps.rate - 1) / fps.rate + frames + rate;
        bytes += samples * movie.audio.blockAlign + frames * (8 + 1 + 16);
    }
    return bytes;
}

bool UsesAviInterface(const SinkMovie& movie, uint64_t limit) {
    return FullFrameAviBytes(movie) < limit;
}

uint64_t RiffSwitchBytes(const char* text) {
    if (!text || !*text) return 0;
    uint64_t value = 0;
    for (const char* p = text; *p; p++) {
        // Testing before multiplying keeps value below about 2^44, so a long digit string cannot
        // wrap.
        if (*p < '0' || *p > '9' || value > (1ull << 40)) return 0;
        value = value * 10 + static_cast<uint64_t>(*p - '0');
    }
    return value >= 4096 && value <= (1ull << 40) ? value : 0;
}
