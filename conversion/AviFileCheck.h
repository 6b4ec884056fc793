// An AVI file judged from its own bytes, as a reader will find it: whether it is whole, how many
// video frames a reader gets, and how a damaged one is cut back to its last whole frame. Reads
// the headers, the chunk headers and the index, never the frames' data. Builds on any system.
//
// The layout read (what the Video for Windows AVI file interface writes): RIFF 'AVI ' holding
// LIST 'hdrl' (avih, then one LIST 'strl' a stream with strh and strf), optional JUNK, LIST 'movi'
// with the chunks "00db"/"00dc" (video, stream 0) and "01wb" (sound, stream 1) in writing order,
// and idx1 with one 16-byte entry a chunk, its offset counted from the 'movi' list type.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <vector>

// The file's bytes, read at any offset.
class AviBytes {
  public:
    virtual ~AviBytes() {}
    virtual uint64_t Size() const = 0;
    // False unless all count bytes at offset were read.
    virtual bool ReadAt(uint64_t offset, void* to, size_t count) = 0;
};

// Zero bytes that may follow the RIFF chunk: the AVI file interface under Wine leaves 20 after
// every file it writes.
const uint32_t AviTrailingZeros = 64;

struct AviFileFacts {
    bool whole;            // the checks of CheckAviFile all hold
    uint32_t indexEntries; // idx1 entries, one a chunk written
    uint32_t videoFrames;  // video chunks a reader finds through the index
    uint64_t audioBytes;   // sound bytes a reader finds through the index
};

// Whole: RIFF 'AVI ' that ends inside the file, followed only by at most AviTrailingZeros zero
// bytes; LIST hdrl with avih and a video stream; LIST movi and idx1 inside the RIFF chunk; every
// index entry a chunk of a stream of the file lying inside movi; the video stream's length in
// its header equal to the video chunks of the index.
AviFileFacts CheckAviFile(AviBytes& file);

// How to turn a damaged file into a valid one that keeps its frames up to the last whole one:
// cut the file at `end`, write `index` (a whole idx1 chunk) there, and write each of `words`
// (little-endian 32-bit) in place. A frame is whole with its video chunk and the sound chunks
// after it; without a following video chunk, a frame counts only once its sound chunk is whole.
struct AviCutBack {
    struct Word {
        uint64_t offset;
        uint32_t value;
    };
    uint64_t end;
    uint32_t videoFrames;
    uint64_t audioBytes;
    std::vector<uint8_t> index;
    std::vector<Word> words; // RIFF and movi sizes, the frame count, the streams' lengths, flags
};

// False when the file does not begin with readable headers and a movi list (nothing can be
// kept). maxFrames bounds the frames kept, for a cut further back.
bool PlanAviCutBack(AviBytes& file, uint32_t maxFrames, AviCutBack* plan);

// AviBytes over bytes in memory.
class AviMemoryBytes : public AviBytes {
  public:
    AviMemoryBytes(const uint8_t* bytes, size_t size) : bytes(bytes), size(size) {}
    uint64_t Size() const override { return size; }
    bool ReadAt(uint64_t offset, void* to, size_t count) override;

  private:
    const uint8_t* bytes;
    size_t size;
};
