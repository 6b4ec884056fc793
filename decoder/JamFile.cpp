#include "JamFile.h"

#include "ByteReader.h"
#include "FrameDecompressor.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// A full group of 32 copies (68 bytes) gives 1088 bytes: no payload yields more than 16 bytes of
// frame per byte, so a larger decodedSize is known to be cut short before anything is allocated.
static const uint64_t MaxExpansion = 16;
// Previous-frame copies reach at most this far past the position being decoded.
static const size_t PreviousReachAhead = 1023 + 34;
// Payloads are read in growing steps, so a chunkSize larger than the file costs no more memory
// than the bytes really there.
static const size_t FirstReadStep = 1 << 20;

size_t ReadJamInput(JamInput& in, uint8_t* destination, size_t count) {
    if (in.file) return fread(destination, 1, count, in.file);
    size_t n = in.size - in.pos < count ? in.size - in.pos : count;
    memcpy(destination, in.data + in.pos, n);
    in.pos += n;
    return n;
}

void ParseJamChunkHeader(const uint8_t bytes[JamHeaderSize], JamChunkHeader& header) {
    ByteReader r(bytes, JamHeaderSize);
    header.type = uint8_t(r.U32());
    header.refMode = uint8_t(r.U32());
    header.chunkSize = r.U32();
    header.decodedSize = r.I32();
}

bool ReadJamFileHeader(JamInput& in, JamFileHeader& header) {
    uint8_t bytes[JamHeaderSize];
    if (ReadJamInput(in, bytes, JamHeaderSize) != JamHeaderSize) return false;
    ByteReader r(bytes, JamHeaderSize);
    memcpy(header.magic, r.Bytes(4), 4);
    header.width = r.I32();
    header.height = r.I32();
    header.frameCount = r.I32();
    return memcmp(header.magic, "JAM\0", 4) == 0;
}

static bool Fail(JamWalkResult& result, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(result.message, sizeof result.message, format, args);
    va_end(args);
    return false;
}

// Reads exactly count bytes into a new malloc'd block (at least one byte long). Returns null on a
// short read or failed allocation; *outOfMemory tells which.
static uint8_t* ReadPayload(JamInput& in, size_t count, bool* outOfMemory) {
    *outOfMemory = false;
    size_t capacity = count < FirstReadStep ? count : FirstReadStep;
    uint8_t* block = static_cast<uint8_t*>(malloc(capacity ? capacity : 1));
    if (!block) {
        *outOfMemory = true;
        return nullptr;
    }
    size_t got = 0;
    while (true) {
        size_t n = ReadJamInput(in, block + got, capacity - got);
        got += n;
        if (got == count) return block;
        if (got < capacity) break;
        size_t grown = capacity > count - capacity ? count : capacity * 2;
        uint8_t* larger = static_cast<uint8_t*>(realloc(block, grown));
        if (!larger) {
            *outOfMemory = true;
            break;
        }
        block = larger;
        capacity = grown;
    }
    free(block);
    return nullptr;
}

// width x height in 32 bits, both positive.
static bool FrameSizeMakesSense(int32_t width, int32_t height) {
    return width > 0 && height > 0 && int64_t(width) * height <= INT32_MAX;
}

struct PreviousFrame {
    uint8_t* block = nullptr; // what was allocated; bytes may lie inside it
    uint8_t* bytes = nullptr;
    size_t size = 0;  // bytes held: grows lazily up to pixelCount, zero where no frame wrote yet
    size_t limit = 0; // pixelCount

    ~PreviousFrame() { free(block); }

    // Enough of it for a frame of decodedSize bytes to reach with its copies.
    bool Prepare(size_t decodedSize) {
        size_t want = decodedSize + PreviousReachAhead;
        if (want > limit) want = limit;
        if (want <= size) return true;
        // Only reached before a whole frame was taken over, while bytes is block.
        uint8_t* larger = static_cast<uint8_t*>(realloc(block, want));
        if (!larger) return false;
        memset(larger + size, 0, want - size);
        block = bytes = larger;
        size = want;
        return true;
    }

    // Keeps the first pixelCount bytes of a decoded frame. A frame that fills all of them is
    // taken over with its block instead of copied.
    void Take(uint8_t* frameBlock, uint8_t* frame, size_t frameSize) {
        if (frameSize >= limit) {
            free(block);
            block = frameBlock;
            bytes = frame;
            size = limit;
            return;
        }
        memcpy(bytes, frame, frameSize);
        free(frameBlock);
    }
};

static bool DecodeFrameChunk(const JamChunkHeader& chunk, const uint8_t* payload, size_t payloadSize,
                             int frameIndex, const uint8_t* palette, PreviousFrame& previous,
                             const JamFrameSink& sink, JamWalkResult& result) {
    const int frameNumber = frameIndex + 1;
    if (chunk.decodedSize <= 0)
        return Fail(result, "frame %d has a bad decoded size (%d)!", frameNumber, chunk.decodedSize);
    const size_t decodedSize = size_t(chunk.decodedSize);
    if (uint64_t(decodedSize) > MaxExpansion * payloadSize)
        return Fail(result, "frame %d: compressed data ends early!", frameNumber);
    if (!previous.Prepare(decodedSize)) return Fail(result, "out of memory!");

    const size_t outputSize = decodedSize + JamCopyOverrun;
    if (outputSize > SIZE_MAX - sink.roomBefore) return Fail(result, "out of memory!");
    uint8_t* block = static_cast<uint8_t*>(malloc(sink.roomBefore + outputSize));
    if (!block) return Fail(result, "out of memory!");
    uint8_t* output = block + sink.roomBefore;
    int64_t produced = decompressFrame(payload, payloadSize, output, outputSize, chunk.decodedSize,
                                       chunk.refMode, previous.bytes, previous.size);
    if (produced < 0) {
        free(block);
        if (produced == JamDecodeBadCopy)
            return Fail(result, "frame %d: a copy reaches outside its source!", frameNumber);
        return Fail(result, "frame %d: compressed data ends early!", frameNumber);
    }
    if (sink.frameDecoded) sink.frameDecoded(sink.context, frameIndex, output, decodedSize, palette);
    // Only the frame's own bytes: whatever lies past decodedSize was never part of it.
    previous.Take(block, output, decodedSize);
    return true;
}

bool WalkJamChunks(JamInput& in, const JamFileHeader& header, const JamFrameSink& sink,
                   JamWalkResult& result) {
    result.framesDecoded = 0;
    result.message[0] = 0;
    const int frameCount = header.frameCount;
    if (frameCount <= 0) return true;
    if (!FrameSizeMakesSense(header.width, header.height))
        return Fail(result, "bad frame size %dx%d!", header.width, header.height);

    uint8_t palette[JamPaletteSize] = {0};
    PreviousFrame previous;
    previous.limit = size_t(header.width) * size_t(header.height);

    int frameIndex = 0;
    while (frameIndex < frameCount) {
        uint8_t bytes[JamHeaderSize];
        size_t got = ReadJamInput(in, bytes, JamHeaderSize);
        if (got == 0) return Fail(result, "file ends after %d of %d frames!", frameIndex, frameCount);
        if (got < JamHeaderSize) return Fail(result, "file ends inside a chunk header!");
        JamChunkHeader chunk;
        ParseJamChunkHeader(bytes, chunk);
        if (sink.chunkRead) sink.chunkRead(sink.context, frameIndex + 1, frameCount);

        if (chunk.chunkSize < JamHeaderSize) return Fail(result, "bad chunk size %u!", chunk.chunkSize);
        const size_t payloadSize = chunk.chunkSize - JamHeaderSize;
        bool outOfMemory;
        uint8_t* payload = ReadPayload(in, payloadSize, &outOfMemory);
        if (!payload) {
            if (outOfMemory) return Fail(result, "out of memory!");
            return Fail(result, "file ends inside a chunk (%u bytes expected)!", chunk.chunkSize);
        }

        bool ok = true;
        if (chunk.type == 2) {
            if (payloadSize < JamPaletteSize) {
                ok = Fail(result, "palette chunk too short (%u bytes)!", unsigned(payloadSize));
            } else {
                for (size_t k = 0; k < 256; ++k) {
                    palette[3 * k] = payload[3 * k + 2];
                    palette[3 * k + 1] = payload[3 * k + 1];
                    palette[3 * k + 2] = payload[3 * k];
                }
            }
        } else {
            ok = DecodeFrameChunk(chunk, payload, payloadSize, frameIndex, palette, previous, sink, result);
            if (ok) result.framesDecoded = ++frameIndex;
        }
        free(payload);
        if (!ok) return false;
    }
    return true;
}
