// The JAM container: a 16-byte file header ("JAM\0", width, height, frameCount), then chunks of a
// 16-byte header (type, refMode, chunkSize, decodedSize) and chunkSize - 16 payload bytes. Type
// byte 2 is a palette chunk (256 red, green, blue triplets), anything else a compressed frame.
// The walk reads front to back and stops after frame chunk number frameCount.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

const size_t JamHeaderSize = 16;
const size_t JamPaletteSize = 768;

struct JamFileHeader {
    uint8_t magic[4];
    int32_t width;
    int32_t height;
    int32_t frameCount;
};

struct JamChunkHeader {
    uint8_t type;    // first byte only: 2 = palette chunk
    uint8_t refMode; // first byte only: 1 = self-reference mode
    uint32_t chunkSize;
    int32_t decodedSize;
};

// Where the walk reads from: an open file, or bytes in memory when file is null.
struct JamInput {
    FILE* file = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

// What the walk hands on. chunkRead may be null.
struct JamFrameSink {
    void* context = nullptr;
    void (*chunkRead)(void* context, int frameNumber, int frameCount) = nullptr;
    // frameIndex counts from 0; palette is 256 blue, green, red entries. The roomBefore bytes in
    // front of indices are the sink's to fill (an image header, say); the indices are not.
    void (*frameDecoded)(void* context, int frameIndex, uint8_t* indices, size_t count,
                         const uint8_t* palette) = nullptr;
    size_t roomBefore = 0;
};

const size_t JamMessageSize = 160;

struct JamWalkResult {
    int framesDecoded = 0;
    char message[JamMessageSize] = {0}; // set when the walk fails
};

size_t ReadJamInput(JamInput& in, uint8_t* destination, size_t count);
void ParseJamChunkHeader(const uint8_t bytes[JamHeaderSize], JamChunkHeader& header);
// False for fewer than 16 bytes or a wrong magic.
bool ReadJamFileHeader(JamInput& in, JamFileHeader& header);
// Walks the chunks behind the file header. False, with result.message, on a file that ends
// early or holds a chunk that cannot be decoded; frames handed to the sink before that stay valid.
bool WalkJamChunks(JamInput& in, const JamFileHeader& header, const JamFrameSink& sink,
                   JamWalkResult& result);
