/*
 * Does the arithmetic and header lookups behind writing an AVI, without touching a file itself.
 * Frame sizes, flipped pixels and DIB headers share one row stride, so they agree on the layout. A
 * caller-owned tally grows with each chunk passed to TallyChunk, and NextFrameFits reads it to
 * tell whether another frame stays under the size limit. The two field finders walk a header image
 * in memory and hand back offsets for the caller to use.
 */
#include "AviLogic.h"

#include <string.h>

uint32_t DibRowStride(uint32_t width) {
    // Rounds the 24-bit row up to a multiple of 4: width 5 gives 15 bytes, stored as 16.
    return (width * 3 + 3) & ~3u;
}

bool ComputeFrameBufferSizes(uint32_t width, uint32_t height, FrameBufferSizes* sizes) {
    if (width == 0 || height == 0) return false;
    const uint64_t limit = 0x7FFFFFFF;
    uint64_t packedRow = static_cast<uint64_t>(width) * 3;
    uint64_t paddedRow = (packedRow + 3) & ~static_cast<uint64_t>(3);
    uint64_t pixelBytes = packedRow * height;
    uint64_t dibBytes = sizeof(DibHeader) + paddedRow * height;
    // Padded rows plus the header take more than the packed pixels, so this one test covers both
    // narrowing casts below. On failure sizes is left untouched.
    if (dibBytes > limit) return false;
    sizes->pixelBytes = static_cast<uint32_t>(pixelBytes);
    sizes->dibBytes = static_cast<uint32_t>(dibBytes);
    return true;
}

void FlipIntoDib(const uint8_t* pixels, uint8_t* dibPixels, uint32_t width, uint32_t height) {
    const size_t packedRow = static_cast<size_t>(width) * 3;
    const size_t stride = DibRowStride(width);
    for (uint32_t i = 0; i < height; i++) {
        uint8_t* to = dibPixels + i * stride;
        // Source rows are tightly packed and read last first, because a DIB with positive height
        // is stored bottom up.
        memcpy(to, pixels + (height - 1 - i) * packedRow, packedRow);
        memset(to + packedRow, 0, stride - packedRow);
    }
}

DibHeader MakeDibHeader(uint32_t width, uint32_t height) {
    DibHeader header;
    memset(&header, 0, sizeof header);
    header.size = sizeof header;
    header.width = static_cast<int32_t>(width);
    header.height = static_cast<int32_t>(height);
    header.planes = 1;
    header.bitCount = 24;
    header.compression = 0;
    header.sizeImage = DibRowStride(width) * height;
    return header;
}

StreamRate VideoStreamRate(uint32_t rate, uint32_t divisor) {
    if (rate == 0 || divisor == 0) return StreamRate{1, 1};
    uint32_t a = rate, b = divisor;
    // Euclid's algorithm leaves the greatest common divisor in a: 30000 and 1000 reduce to 30/1. A
    // rate below the divisor is merely swapped by the first pass.
    while (b != 0) {
        const uint32_t r = a % b;
        a = b;
        b = r;
    }
    return StreamRate{rate / a, divisor / a};
}

StreamHeaderValues VideoStreamValues(uint32_t rate, uint32_t scale, int32_t width, int32_t height) {
    StreamHeaderValues values;
    memset(&values, 0, sizeof values);
    values.fccType = FourCcVids;
    values.scale = scale;
    values.rate = rate;
    values.frameRight = width;
    values.frameBottom = height;
    return values;
}

StreamHeaderValues AudioStreamValues(const PcmFormat& format) {
    StreamHeaderValues values;
    memset(&values, 0, sizeof values);
    values.fccType = FourCcAuds;
    // Rate over scale must come out as samples per second: 44100 Hz with 4-byte blocks gives
    // 176400 / 4. A sampleSize other than zero marks the stream as fixed-size samples.
    values.scale = format.blockAlign;
    values.rate = format.samplesPerSec * format.blockAlign;
    values.initialFrames = 1;
    values.quality = 0xFFFFFFFF;
    values.sampleSize = format.blockAlign;
    return values;
}

CompressOptionValues CompressOptionsFromChoice(uint32_t fccHandler, int32_t key, int32_t quality,
                                               int32_t dataRate) {
    CompressOptionValues values;
    memset(&values, 0, sizeof values);
    values.fccType = FourCcVids;
    values.fccHandler = fccHandler;
    values.quality = static_cast<uint32_t>(quality);
    // Zero means no key frame interval was chosen; the flag stays clear, so the field is not taken
    // as a request.
    if (key != 0) {
        values.keyFrameEvery = static_cast<uint32_t>(key);
        values.flags |= CompressKeyFramesFlag;
    }
    if (dataRate != 0) {
        // The choice is in kilobytes per second, the option in bytes: 300 becomes 307200.
        values.bytesPerSecond = static_cast<uint32_t>(dataRate) * 1024u;
        values.flags |= CompressDataRateFlag;
    }
    return values;
}

uint64_t AviChunkBytes(uint32_t dataBytes) {
    // Header, data and a pad byte after odd data: 5 bytes take 14. The 64-bit sum cannot wrap.
    return 8 + static_cast<uint64_t>(dataBytes) + (dataBytes & 1);
}

void TallyChunk(AviSizeTally* tally, uint32_t dataBytes, bool video) {
    tally->chunkBytes += AviChunkBytes(dataBytes);
    tally->chunkCount++;
    // Keeps the unpadded size, since NextFrameFits passes it through AviChunkBytes, which adds
    // header and padding.
    if (video && dataBytes > tally->largestVideoChunk) tally->largestVideoChunk = dataBytes;
}

bool NextFrameFits(const AviSizeTally& tally, uint32_t inputBytes, uint32_t audioBytes) {
    // The next frame's stored size is estimated as the larger of its input and the biggest video
    // chunk so far, which allows for a compressor whose output has outgrown its input.
    const uint32_t videoBytes = inputBytes > tally.largestVideoChunk ? inputBytes : tally.largestVideoChunk;
    uint64_t chunks = tally.chunkBytes + AviChunkBytes(videoBytes);
    uint64_t entries = static_cast<uint64_t>(tally.chunkCount) + 1;
    if (audioBytes > 0) {
        chunks += AviChunkBytes(audioBytes);
        entries++;
    }
    // The index chunk: its header and one entry a chunk.
    const uint64_t end = AviFileMargin + chunks + 8 + 16 * entries;
    return end < AviFileLimit;
}

static uint32_t ReadWord(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

static bool IsFourCc(const uint8_t* p, const char* code) {
    return memcmp(p, code, 4) == 0;
}

// The first chunk with the given id (and, for a LIST, list type) among the chunks that start in
// [begin, end) of bytes; false when the chunks run past end before it.
static bool FindChunk(const uint8_t* bytes, size_t begin, size_t end, const char* id, const char* listType,
                      size_t* data, size_t* dataSize) {
    size_t at = begin;
    while (at + 8 <= end) {
        const uint32_t chunkSize = ReadWord(bytes + at + 4);
        // The loop condition guarantees end is at least at + 8, so the subtraction cannot wrap. A
        // chunk running past end stops the search even if its id matches.
        if (chunkSize > end - (at + 8)) return false;
        if (IsFourCc(bytes + at, id) &&
            (!listType || (chunkSize >= 4 && IsFourCc(bytes + at + 8, listType)))) {
            *data = at + 8;
            *dataSize = chunkSize;
            return true;
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte that the size
        // does not count.
        at += 8 + chunkSize + (chunkSize & 1);
    }
    return false;
}

// The data of the RIFF 'AVI ' file's LIST 'hdrl', after its list type.
static bool FindHeaderList(const uint8_t* bytes, size_t size, size_t* begin, size_t* end) {
    if (size < 12 || !IsFourCc(bytes, "RIFF") || !IsFourCc(bytes + 8, "AVI ")) return false;
    size_t list, listSize;
    // The search fails if the list runs past size, so the buffer must hold the whole header list.
    if (!FindChunk(bytes, 12, size, "LIST", "hdrl", &list, &listSize)) return false;
    *begin = list + 4;
    *end = list + listSize;
    return true;
}

bool FindStreamLengthField(const uint8_t* bytes, size_t size, uint32_t fccType, size_t* offset) {
    size_t at, end, list, listSize, header, headerSize;
    if (!FindHeaderList(bytes, size, &at, &end)) return false;
    // One LIST 'strl' a stream, each with its 'strh' first.
    while (FindChunk(bytes, at, end, "LIST", "strl", &list, &listSize)) {
        // The stream type is the first word of strh and the length is the word at 32, hence at
        // least 36 bytes. The first stream of the wanted type wins.
        if (FindChunk(bytes, list + 4, list + listSize, "strh", nullptr, &header, &headerSize) &&
            headerSize >= 36 && ReadWord(bytes + header) == fccType) {
            *offset = header + 32;
            return true;
        }
        at = list + listSize + (listSize & 1);
    }
    return false;
}

bool FindFrameDurationField(const uint8_t* bytes, size_t size, size_t* offset) {
    size_t begin, end, header, headerSize;
    if (!FindHeaderList(bytes, size, &begin, &end)) return false;
    // The frame duration is avih's first word, so its offset is that of the chunk's data.
    if (!FindChunk(bytes, begin, end, "avih", nullptr, &header, &headerSize) || headerSize < 56) return false;
    *offset = header;
    return true;
}

uint32_t MicroSecondsPerFrame(uint32_t rate, uint32_t scale) {
    if (rate == 0) return 0;
    // Adding half the rate rounds to nearest: 30000/1001 gives 33367 microseconds.
    const uint64_t micro = (static_cast<uint64_t>(scale) * 1000000 + rate / 2) / rate;
    // A very slow rate is clamped to the largest 32-bit value instead of wrapping to a short
    // duration.
    return micro > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(micro);
}
