#include "FrameDecompressor.h"

#include <cstring>

static const size_t SelfReach = 2081;
static const size_t PreviousReach = 1024;
static const size_t MaxCopy = 34;
// The most bytes one group can take: 32 copy tokens.
static const size_t MaxGroupItems = 64;

static inline uint32_t Load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One whole group far from every edge: at least MaxGroupItems + 32 input bytes left, at least
// 32 x 34 bytes of frame still to come, and every copy the group can make inside its source. No
// item needs a check; literal runs and copies move in fixed-size blocks.
template <bool SelfMode>
static inline void DecodeOpenGroup(uint64_t flags, const uint8_t*& in, uint8_t* output, size_t& p,
                                   const uint8_t* previousFrame) {
    uint8_t* out = output + p;
    const uint8_t* source = SelfMode ? out - SelfReach : previousFrame + (p - PreviousReach);
    unsigned item = 0;
    // Each pass: the run of literals up to the next copy (maybe none), then that copy. The bits
    // above the group are zero, so the last run stops at item 32. No branch on the item kind.
    while (true) {
        const unsigned run = unsigned(__builtin_ctzll(~flags));
        memcpy(out, in, 32);
        in += run;
        out += run;
        source += run;
        item += run;
        if (item >= 32) break;
        flags >>= run + 1;
        const unsigned token = unsigned(in[0]) | unsigned(in[1]) << 8;
        const size_t length = (token >> 11) + 3;
        memcpy(out, source + (token & 0x7FF), MaxCopy);
        in += 2;
        out += length;
        source += length;
        ++item;
    }
    p = size_t(out - output);
}

int64_t decompressFrame(const uint8_t* input, size_t inputSize, uint8_t* output, size_t outputSize,
                        int32_t decodedSize, unsigned refMode, const uint8_t* previousFrame,
                        size_t previousSize) {
    if (decodedSize <= 0) return 0;
    const size_t size = size_t(decodedSize);
    if (outputSize < size + JamCopyOverrun) return JamDecodeNoRoom;
    const bool selfMode = refMode == 1;
    const uint8_t* in = input;
    const uint8_t* const inEnd = input + inputSize;
    size_t p = 0;

    while (p < size) {
        if (size_t(inEnd - in) < 4) return JamDecodeInputEnds;
        uint64_t flags = Load32(in);
        in += 4;

        // A whole group of literals is one block move.
        if (flags == 0xFFFFFFFFu && size_t(inEnd - in) >= 32 && size - p >= 32) {
            memcpy(output + p, in, 32);
            in += 32;
            p += 32;
            continue;
        }

        const size_t groupReach = 32 * MaxCopy;
        if (size_t(inEnd - in) >= MaxGroupItems + 32 && size - p >= groupReach) {
            if (selfMode && p >= SelfReach) {
                DecodeOpenGroup<true>(flags, in, output, p, previousFrame);
                continue;
            }
            if (!selfMode && p >= PreviousReach && previousSize >= MaxCopy + 1023 &&
                p + groupReach <= previousSize - MaxCopy - 1023) {
                DecodeOpenGroup<false>(flags, in, output, p, previousFrame);
                continue;
            }
        }

        // With room for the largest group plus a 32-byte over-read, items need no input checks, and
        // literal runs and copies move in fixed-size blocks: p < size keeps every block inside the
        // decodedSize + 33 bytes of output.
        const bool roomy = size_t(inEnd - in) >= MaxGroupItems + 32;
        unsigned item = 0;
        while (item < 32 && p < size) {
            if (flags & 1) {
                if (roomy) {
                    // Run of literals: the flag bits above the group are zero, so the run stops there.
                    size_t run = size_t(__builtin_ctzll(~flags));
                    if (run > 32 - item) run = 32 - item;
                    if (run > size - p) run = size - p;
                    memcpy(output + p, in, 32);
                    in += run;
                    p += run;
                    item += unsigned(run);
                    flags >>= run;
                    continue;
                }
                if (in == inEnd) return JamDecodeInputEnds;
                output[p++] = *in++;
            } else {
                if (!roomy && size_t(inEnd - in) < 2) return JamDecodeInputEnds;
                const unsigned token = unsigned(in[0]) | unsigned(in[1]) << 8;
                in += 2;
                const size_t length = (token >> 11) + 3;
                const size_t offset = token & 0x7FF;
                if (selfMode) {
                    if (p + offset < SelfReach) return JamDecodeBadCopy;
                    // At least 34 bytes back: source and destination never overlap.
                    memcpy(output + p, output + (p + offset - SelfReach), MaxCopy);
                } else {
                    if (p + offset < PreviousReach) return JamDecodeBadCopy;
                    const size_t from = p + offset - PreviousReach;
                    if (from + length > previousSize) return JamDecodeBadCopy;
                    if (from + MaxCopy <= previousSize)
                        memcpy(output + p, previousFrame + from, MaxCopy);
                    else
                        memcpy(output + p, previousFrame + from, length);
                }
                p += length;
            }
            ++item;
            flags >>= 1;
        }
    }
    return int64_t(p);
}
