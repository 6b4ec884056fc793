// The arithmetic of the AVI output, apart from the platform calls: the bottom-up DIB layout, the
// values that go into the AVI stream headers and formats, the compressor's options and the file
// interface's size limit. Builds on any system.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include "MovieFormat.h"

// Bytes of one 24-bit DIB row: width * 3 padded to a multiple of 4.
uint32_t DibRowStride(uint32_t width);

// Sizes of the per-conversion buffers. False when the picture is empty or too big to address
// (every size must fit a signed 32-bit byte count).
struct FrameBufferSizes {
    uint32_t pixelBytes; // packed rows, top row first, as the decoder writes them
    uint32_t dibBytes;   // 40-byte header plus padded rows, bottom row first
};
bool ComputeFrameBufferSizes(uint32_t width, uint32_t height, FrameBufferSizes* sizes);

// Turns packed top-down rows (width * 3 bytes each) into padded bottom-up DIB rows. Bytes keep
// their order within a row (no channel swap); the padding bytes are set to 0.
void FlipIntoDib(const uint8_t* pixels, uint8_t* dibPixels, uint32_t width, uint32_t height);

#pragma pack(push, 1)
// Same layout as BITMAPINFOHEADER.
struct DibHeader {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
};
#pragma pack(pop)
static_assert(sizeof(DibHeader) == 40, "BITMAPINFOHEADER is 40 bytes");

// Header of the uncompressed 24-bit frames: bottom-up, biSizeImage covering the padded rows.
DibHeader MakeDibHeader(uint32_t width, uint32_t height);

// The fields of AVISTREAMINFO that the writer sets; every other field is 0.
struct StreamHeaderValues {
    uint32_t fccType;
    uint32_t fccHandler;
    uint32_t scale;
    uint32_t rate;
    uint32_t initialFrames;
    uint32_t suggestedBufferSize;
    uint32_t quality;
    uint32_t sampleSize;
    int32_t frameRight;
    int32_t frameBottom;
};

const uint32_t FourCcVids = 0x73646976; // "vids"
const uint32_t FourCcAuds = 0x73647561; // "auds"

// rate / scale frames a second (scale 1 for whole numbers).
StreamHeaderValues VideoStreamValues(uint32_t rate, uint32_t scale, int32_t width, int32_t height);

// The video stream's rate and scale for a movie of rate / divisor frames a second: the movie's
// own fraction in lowest terms, so that no rate drifts from the sound. A rate or divisor of 0
// (no timing at all, which the AVI file interface cannot even save) gives 1 / 1.
struct StreamRate {
    uint32_t rate;
    uint32_t scale;
};
StreamRate VideoStreamRate(uint32_t rate, uint32_t divisor);
StreamHeaderValues AudioStreamValues(const PcmFormat& format);

// The fields of AVICOMPRESSOPTIONS taken from the compressor chooser; every other field is 0.
struct CompressOptionValues {
    uint32_t fccType;
    uint32_t fccHandler;
    uint32_t keyFrameEvery;
    uint32_t quality;
    uint32_t bytesPerSecond;
    uint32_t flags;
};
const uint32_t CompressDataRateFlag = 0x2;  // AVICOMPRESSF_DATARATE
const uint32_t CompressKeyFramesFlag = 0x4; // AVICOMPRESSF_KEYFRAMES

// key, quality and dataRate as COMPVARS holds them (lKey, lQ, lDataRate in kilobytes per second).
CompressOptionValues CompressOptionsFromChoice(uint32_t fccHandler, int32_t key, int32_t quality,
                                               int32_t dataRate);

// The AVI file interface addresses its file through signed 32-bit offsets (mmioSeek): every
// byte of the file, index and closing included, must lie below this one.
const uint64_t AviFileLimit = 0x80000000ull;
// Room for the file's bytes around the movi chunks and the index: the headers before them, the
// closing, and the interface's write buffer.
const uint64_t AviFileMargin = 64 * 1024;

// What the movi chunks written so far add to the file.
struct AviSizeTally {
    uint64_t chunkBytes;        // chunk headers, data and padding
    uint32_t chunkCount;        // each also takes a 16-byte index entry
    uint32_t largestVideoChunk; // data bytes of the largest video chunk
};

// Bytes of one chunk holding dataBytes: an 8-byte header, the data, padding to an even size.
uint64_t AviChunkBytes(uint32_t dataBytes);
void TallyChunk(AviSizeTally* tally, uint32_t dataBytes, bool video);
// True when one more frame keeps the finished file within the limit. The video chunk holds at
// most the larger of the uncompressed input and the largest chunk seen so far; audioBytes 0
// means no audio chunk.
bool NextFrameFits(const AviSizeTally& tally, uint32_t inputBytes, uint32_t audioBytes);

// Offset in an AVI file's leading bytes of the dwLength field of the first stream header
// ('strh') of the given stream type; false when the bytes hold no such well-formed header.
bool FindStreamLengthField(const uint8_t* bytes, size_t size, uint32_t fccType, size_t* offset);

// Offset in an AVI file's leading bytes of the main header's ('avih') microseconds-per-frame
// field; false when the bytes hold no such well-formed header.
bool FindFrameDurationField(const uint8_t* bytes, size_t size, size_t* offset);

// Microseconds a frame of a stream of rate / scale frames a second, rounded to the nearest; 0
// for a rate of 0.
uint32_t MicroSecondsPerFrame(uint32_t rate, uint32_t scale);
