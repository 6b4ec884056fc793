// The frame codec written the plain way, one byte at a time, with the same checks and results as
// decompressFrame: the tests compare against it and the benchmark measures against it.
#pragma once

#include "FrameDecompressor.h"

// Returns the number of bytes written or a JamDecode code. The count can exceed decodedSize,
// because the last copy is carried out whole: with one byte remaining, a copy of 34 still writes
// 34. That is why the room for the overrun is demanded before anything is decoded.
inline int64_t ReferenceDecompress(const uint8_t* input, size_t inputSize, uint8_t* output, size_t outputSize,
                                   int32_t decodedSize, unsigned refMode, const uint8_t* previousFrame,
                                   size_t previousSize) {
    if (decodedSize <= 0) return 0;
    if (outputSize < size_t(decodedSize) + JamCopyOverrun) return JamDecodeNoRoom;
    size_t in = 0, p = 0;
    int64_t remaining = decodedSize;
    while (remaining > 0) {
        if (inputSize - in < 4) return JamDecodeInputEnds;
        uint32_t flags = uint32_t(input[in]) | uint32_t(input[in + 1]) << 8 | uint32_t(input[in + 2]) << 16 |
                         uint32_t(input[in + 3]) << 24;
        in += 4;
        // Flags are used from the lowest bit up: 1 is a literal byte, 0 a two-byte copy token.
        // Bits left over once the frame is full are ignored.
        for (int k = 0; k < 32 && remaining > 0; ++k, flags >>= 1) {
            if (flags & 1) {
                if (in >= inputSize) return JamDecodeInputEnds;
                output[p++] = input[in++];
                --remaining;
                continue;
            }
            if (inputSize - in < 2) return JamDecodeInputEnds;
            unsigned token = unsigned(input[in]) | unsigned(input[in + 1]) << 8;
            in += 2;
            // Five bits give lengths 3 to 34, eleven give offsets 0 to 2047; 0xF805 means length
            // 34, offset 5.
            size_t length = (token >> 11) + 3, offset = token & 0x7FF;
            if (refMode == 1) {
                // Even offset 2047 starts 34 bytes back, so a copy never reads bytes it is writing
                // itself.
                if (p + offset < 2081) return JamDecodeBadCopy;
                size_t from = p + offset - 2081;
                for (size_t i = 0; i < length; ++i)
                    output[p + i] = output[from + i];
            } else {
                if (p + offset < 1024) return JamDecodeBadCopy;
                size_t from = p + offset - 1024;
                if (from + length > previousSize) return JamDecodeBadCopy;
                for (size_t i = 0; i < length; ++i)
                    output[p + i] = previousFrame[from + i];
            }
            p += length;
            remaining -= int64_t(length);
        }
    }
    return int64_t(p);
}
