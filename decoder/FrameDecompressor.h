// The JAM frame codec: groups of a 32-bit flag word and up to 32 items, each a literal byte
// (flag bit 1) or a 16-bit copy token (flag bit 0: length (t >> 11) + 3, offset t & 0x7FF).
// Copies come from the frame being built (refMode 1, p - 2081 + offset) or from the previous
// frame around the same position (any other refMode, p - 1024 + offset).
#pragma once

#include <cstddef>
#include <cstdint>

// A final copy may run up to this many bytes past decodedSize.
const size_t JamCopyOverrun = 33;

enum JamDecodeError {
    JamDecodeInputEnds = -1, // the payload ends before decodedSize bytes are produced
    JamDecodeBadCopy = -2,   // a copy reaches outside its source buffer
    JamDecodeNoRoom = -3,    // output buffer smaller than decodedSize + JamCopyOverrun
};

// Decodes one payload into output. Returns the number of bytes written (decodedSize up to
// decodedSize + 33; 0 for decodedSize <= 0) or a negative JamDecodeError. Reads no byte outside
// input[0, inputSize) and previousFrame[0, previousSize), writes none outside output[0, outputSize).
int64_t decompressFrame(const uint8_t* input, size_t inputSize, uint8_t* output, size_t outputSize,
                        int32_t decodedSize, unsigned refMode, const uint8_t* previousFrame,
                        size_t previousSize);
