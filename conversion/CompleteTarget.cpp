/*
 * Decides whether an existing file already holds the expected output: a movie as AVI, one frame as
 * PNG or TGA, or the sound as WAV. Each check compares the file's structure, sizes and header
 * fields with the expected shape and does not compare picture or sound data. The AVI and WAV
 * checks share the format comparison and the range of plausible sound lengths. A file that cannot
 * be read or differs gives false.
 */
#include "CompleteTarget.h"
#include "OpenDmlCheck.h"

#include <string.h>
#include "WavLayout.h"

// PNG stores its numbers high byte first: 00 00 00 0D is 13.
static uint32_t Get32Big(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

static bool SameRate(uint32_t rate, uint32_t scale, uint32_t movieRate, uint32_t movieDivisor) {
    const StreamRate wanted = VideoStreamRate(movieRate, movieDivisor);
    // Cross-multiplied, so that unreduced fractions match without rounding: 60000/2002 equals
    // 30000/1001, as both products are 60060000. A scale of 0 is refused because 0/0 would match
    // any rate.
    return scale != 0 &&
           static_cast<uint64_t>(rate) * wanted.scale == static_cast<uint64_t>(wanted.rate) * scale;
}

static bool SamePcm(const PcmFormat& a, const PcmFormat& b) {
    return a.formatTag == b.formatTag && a.channels == b.channels && a.samplesPerSec == b.samplesPerSec &&
           a.avgBytesPerSec == b.avgBytesPerSec && a.blockAlign == b.blockAlign &&
           a.bitsPerSample == b.bitsPerSample;
}

SoundRange MovieSoundRange(const TargetShape& movie) {
    SoundRange range = {0, 0};
    if (movie.rate == 0 || movie.divisor == 0) return range;
    const double seconds = static_cast<double>(movie.frames) * movie.divisor / movie.rate;
    const uint64_t nominal = static_cast<uint64_t>(seconds * movie.pcm.avgBytesPerSec);
    // One frame's largest sound plus one sample block either way. For 300 frames at 30/1 and
    // 176400 bytes a second, nominal is 1764000; with a slack of 8004 the range is 1755996 to
    // 1772004.
    const uint64_t slack = static_cast<uint64_t>(movie.frameSoundMost) + movie.pcm.blockAlign;
    // Unsigned, so a short movie's lower bound stops at 0 instead of wrapping.
    range.least = nominal > slack ? nominal - slack : 0;
    range.most = nominal + slack;
    return range;
}

static bool SoundLengthFits(uint64_t bytes, const TargetShape& movie) {
    const SoundRange range = MovieSoundRange(movie);
    // The lower bound can be 0, so empty sound is refused separately.
    return bytes > 0 && bytes >= range.least && bytes <= range.most;
}

bool AviHoldsMovie(AviBytes& file, const TargetShape& movie) {
    AviShape shape;
    if (!ReadAviShape(file, &shape)) return false;
    // A long movie's file is AVI 2.0, with the same headers.
    uint32_t frames = shape.facts.videoFrames;
    uint64_t audioBytes = shape.facts.audioBytes;
    // Only the frame count and sound bytes are replaced by the AVI 2.0 figures; size, rate and
    // format still come from shape.
    if (!shape.facts.whole) {
        const OpenDmlFacts avi2 = CheckOpenDmlFile(file);
        if (!avi2.whole) return false;
        frames = avi2.videoFrames;
        audioBytes = avi2.audioBytes;
    }
    if (frames != movie.frames) return false;
    // The file interface stores the bottom-up frames with a positive height.
    if (shape.width != static_cast<int32_t>(movie.width) ||
        shape.height != static_cast<int32_t>(movie.height))
        return false;
    if (!SameRate(shape.rate, shape.scale, movie.rate, movie.divisor)) return false;
    if (!movie.sound) return shape.soundStreams == 0;
    if (shape.soundStreams != 1) return false;
    PcmFormat stored;
    memcpy(&stored, shape.sound, sizeof shape.sound);
    stored.cbSize = 0;
    return SamePcm(stored, movie.pcm) && SoundLengthFits(audioBytes, movie);
}

bool PngHoldsFrame(AviBytes& file, uint32_t width, uint32_t height) {
    static const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t head[8 + 8 + 13];
    if (!file.ReadAt(0, head, sizeof head) || memcmp(head, Signature, 8) != 0) return false;
    const uint8_t* ihdr = head + 16;
    // IHDR holds 13 bytes: width, height, then 8 bits a channel, colour type 2 (RGB) and, in the
    // last byte, no interlacing.
    if (Get32Big(head + 8) != 13 || memcmp(head + 12, "IHDR", 4) != 0 || Get32Big(ihdr) != width ||
        Get32Big(ihdr + 4) != height || ihdr[8] != 8 || ihdr[9] != 2 || ihdr[12] != 0)
        return false;
    // Chunks one after another: length, type, data, CRC.
    const uint64_t size = file.Size();
    uint64_t at = 8;
    bool data = false;
    // A chunk takes 12 bytes besides its data, so the one after IHDR starts at 8 + 12 + 13 = 33.
    while (at + 12 <= size) {
        uint8_t chunk[8];
        if (!file.ReadAt(at, chunk, sizeof chunk)) return false;
        const uint32_t length = Get32Big(chunk);
        if (length > 0x7FFFFFFF) return false;
        const uint64_t next = at + 12 + length;
        if (next > size) return false;
        if (memcmp(chunk + 4, "IDAT", 4) == 0) data = true;
        // IEND must be empty, end exactly at the file's end and follow some IDAT, so a cut file or
        // one with trailing bytes fails.
        if (memcmp(chunk + 4, "IEND", 4) == 0) return length == 0 && next == size && data;
        at = next;
    }
    return false;
}

bool TgaHoldsFrame(AviBytes& file, const uint8_t* tgaHeader, uint32_t width, uint32_t height) {
    uint8_t head[18];
    // The 3ull makes the product 64-bit. A 640 x 480 frame needs 18 + 921600 = 921618 bytes.
    return file.Size() == 18 + 3ull * width * height && file.ReadAt(0, head, sizeof head) &&
           memcmp(head, tgaHeader, sizeof head) == 0;
}

bool WavHoldsSound(AviBytes& file, const TargetShape& movie) {
    WavFacts facts;
    // A movie without sound is refused before the file is read.
    return movie.sound && ReadWavFacts(file, &facts) && facts.sizesAgree &&
           SamePcm(facts.format, movie.pcm) && SoundLengthFits(facts.dataBytes, movie);
}
