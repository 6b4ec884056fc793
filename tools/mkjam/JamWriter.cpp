/*
 * Builds JAM movies from generated 8-bit scenes. MakeJamMovie writes the file header, then for
 * each frame an optional palette chunk and a frame chunk. EncodeJamFrame packs a frame greedily:
 * MatchIndex proposes earlier positions with the same three-byte hash, and JamItemWriter stores
 * the outcome as literals and copy tokens behind shared flag words. Copies refer either to the
 * frame itself or to the one before it, so frames have to be encoded in playing order.
 */
#include "JamWriter.h"

#include <cstring>

// Least significant byte first whatever the host's order: 0x01020304 becomes 04 03 02 01.
static void Put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void JamItemWriter::Literal(uint8_t value) {
    if (items % 32 == 0) {
        // Every 32 items share one flag word, reserved ahead of them and filled in as they arrive.
        // Its place is kept as an index because push_back may move the buffer.
        flagAt = payload.size();
        Put32(payload, 0);
    }
    // A set bit marks a literal; Copy leaves its bit 0. Item 10 of a group is bit 2 of the word's
    // second byte.
    payload[flagAt + (items % 32) / 8] |= uint8_t(1 << (items % 8));
    payload.push_back(value);
    ++items;
}

void JamItemWriter::Copy(unsigned length, unsigned offset) {
    if (items % 32 == 0) {
        flagAt = payload.size();
        Put32(payload, 0);
    }
    // The upper five bits hold length - 3, so length must be 3 to 34; the lower eleven hold the
    // offset. Length 10 with offset 2047 gives 7 << 11 | 2047 = 0x3FFF, stored as FF 3F.
    unsigned token = (length - 3) << 11 | (offset & 0x7FF);
    payload.push_back(uint8_t(token));
    payload.push_back(uint8_t(token >> 8));
    ++items;
}

// Counts no item and touches no flag, so the current group goes on as if nothing had been added.
void JamItemWriter::Raw(const Bytes& bytes) {
    payload.insert(payload.end(), bytes.begin(), bytes.end());
}

static const size_t HashBits = 14;
static const int ChainDepth = 12;

// Reads three bytes, so the caller must have them. Different triples can share a bucket;
// MatchLength settles whether a candidate really matches.
static inline uint32_t Hash3(const uint8_t* p) {
    return ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) * 2654435761u) >> (32 - HashBits);
}

// Hash chains over one buffer, filled in position order.
struct MatchIndex {
    const uint8_t* data;
    size_t size;
    // head holds the newest position for a hash, chain the next older one for each position, and
    // -1 ends the walk.
    std::vector<int32_t> head, chain;
    size_t filled = 0;

    MatchIndex(const uint8_t* data, size_t size)
        : data(data), size(size), head(size_t(1) << HashBits, -1), chain(size) {}

    void FillTo(size_t end) {
        // The last position with three bytes to hash is size - 3, hence the exclusive end size -
        // 2; a buffer under three bytes indexes nothing.
        if (end + 3 > size) end = size >= 3 ? size - 2 : 0;
        for (; filled < end; ++filled) {
            uint32_t h = Hash3(data + filled);
            chain[filled] = head[h];
            head[h] = int32_t(filled);
        }
    }
};

static size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t most) {
    size_t n = 0;
    while (n < most && a[n] == b[n])
        ++n;
    return n;
}

Bytes EncodeJamFrame(const uint8_t* frame, size_t size, JamCopyMode mode, const uint8_t* previous,
                     size_t previousSize) {
    JamItemWriter writer;
    const bool self = mode == JamSelfMode;
    MatchIndex index(self ? frame : previous, self ? size : previousSize);
    size_t p = 0;
    while (p < size) {
        size_t most = size - p < 34 ? size - p : 34;
        size_t bestLength = 0, bestFrom = 0;
        if (most >= 3) {
            // Window of sources a token can name: [lowest, highest].
            size_t lowest, highest;
            if (self) {
                // Offsets 0 to 2047 name sources from p - 2081 to p - 34. Staying 34 back, the
                // longest copy, means a source never overlaps the bytes being written.
                lowest = p >= 2081 ? p - 2081 : 0;
                highest = p >= 34 ? p - 34 : 0;
                index.FillTo(p >= 33 ? p - 33 : 0);
            } else {
                // Here the offset is centred on p: 0 names p - 1024, 1024 the same position and
                // 2047 names p + 1023. The index is filled just that far.
                lowest = p >= 1024 ? p - 1024 : 0;
                highest = p + 1023;
                index.FillTo(p + 1024);
                // The same position first: still background is the common case.
                if (p + most <= previousSize) {
                    bestLength = MatchLength(frame + p, previous + p, most);
                    bestFrom = p;
                }
            }
            // Below 34 no source is far enough back, though the clamped highest of 0 would admit
            // position 0.
            bool usable = self ? p >= 34 : true;
            int32_t candidate =
                usable && index.size >= 3 && p + 3 <= size ? index.head[Hash3(frame + p)] : -1;
            for (int depth = 0; candidate >= 0 && depth < ChainDepth && bestLength < most; ++depth) {
                size_t from = size_t(candidate);
                // Chains run from newer to older positions, so the rest lie below the window too.
                if (from < lowest) break;
                if (from <= highest) {
                    // The previous frame may end before the match does. In self mode the source
                    // ends at or before p, so no such limit is needed.
                    size_t reach = self ? most : (previousSize - from < most ? previousSize - from : most);
                    size_t length = MatchLength(frame + p, index.data + from, reach);
                    if (length > bestLength) {
                        bestLength = length;
                        bestFrom = from;
                    }
                }
                candidate = index.chain[from];
            }
        }
        if (bestLength >= 3) {
            // Adding before subtracting keeps the unsigned result from wrapping. In self mode p =
            // 5000 and source 4900 give 1981.
            size_t offset = self ? bestFrom + 2081 - p : bestFrom + 1024 - p;
            writer.Copy(unsigned(bestLength), unsigned(offset));
            p += bestLength;
        } else {
            writer.Literal(frame[p]);
            ++p;
        }
    }
    return writer.Payload();
}

void AppendJamFileHeader(Bytes& file, int32_t width, int32_t height, int32_t frameCount) {
    file.insert(file.end(), {'J', 'A', 'M', 0});
    Put32(file, uint32_t(width));
    Put32(file, uint32_t(height));
    Put32(file, uint32_t(frameCount));
}

void AppendJamChunk(Bytes& file, uint32_t type, uint32_t refMode, int32_t decodedSize, const Bytes& payload) {
    Put32(file, type);
    Put32(file, refMode);
    // The stored size includes the 16-byte chunk header: a 768-byte palette is written as 784.
    Put32(file, uint32_t(payload.size() + 16));
    Put32(file, uint32_t(decodedSize));
    file.insert(file.end(), payload.begin(), payload.end());
}

void AppendJamPaletteChunk(Bytes& file, const uint8_t rgb[768]) {
    AppendJamChunk(file, 2, 0, 0, Bytes(rgb, rgb + 768));
}

// Xorshift: a zero state would stay zero forever, a nonzero one never reaches it.
static uint32_t NextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

void MakeScenePalette(uint32_t seed, uint8_t rgb[768]) {
    uint32_t state = seed * 747796405u + 1;
    unsigned tint[3] = {NextRandom(state) % 64, NextRandom(state) % 64, NextRandom(state) % 64};
    for (int k = 0; k < 256; ++k) {
        // The peak is 191 + 63 = 254, so no channel wraps.
        rgb[3 * k] = uint8_t(k * 3 / 4 + tint[0]);
        rgb[3 * k + 1] = uint8_t((255 - k) / 2 + tint[1]);
        rgb[3 * k + 2] = uint8_t((k * 7) % 256 / 2 + tint[2]);
    }
}

void MakeSceneFrame(int width, int height, int frameIndex, uint32_t seed, uint8_t* frame) {
    uint32_t state = (seed + 1) * 2891336453u + uint32_t(frameIndex) * 40503u + 7;
    // The background ignores frameIndex, so it repeats in place from frame to frame and suits
    // copies from the previous one.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame[size_t(y) * width + x] = uint8_t((y / 6) * 4 + ((x + y / 3) / 16) % 4);
    // A few shapes moving at their own speeds.
    for (int s = 0; s < 4; ++s) {
        int w = 8 + 6 * s, h = 6 + 5 * s;
        int span = width + w, rise = height + h;
        // left runs from -w to width - 1, so a shape slides in from the left edge, leaves at the
        // right and starts over.
        int left = (s * 37 + frameIndex * (s + 1)) % span - w;
        int top = (s * 23 + frameIndex * (3 - s)) % rise - h;
        if (top < -h) top += rise;
        for (int y = top < 0 ? 0 : top; y < top + h && y < height; ++y)
            for (int x = left < 0 ? 0 : left; x < left + w && x < width; ++x)
                frame[size_t(y) * width + x] = uint8_t(64 + 48 * s + ((x - left) ^ (y - top)) % 16);
    }
    // Sparse noise keeps the literals honest.
    size_t pixels = size_t(width) * height;
    // About one pixel in fifty: 64000 pixels get 1280 writes. Under 50 pixels the loop does not
    // run, which also keeps the modulo off zero.
    for (size_t n = pixels / 50; n > 0; --n)
        frame[NextRandom(state) % pixels] = uint8_t(NextRandom(state));
}

Bytes MakeJamMovie(const JamMovieOptions& options, std::vector<Bytes>* frames,
                   std::vector<Bytes>* framePalettes) {
    Bytes file;
    AppendJamFileHeader(file, options.width, options.height, options.frames);
    const size_t pixels = size_t(options.width) * options.height;
    // The first frame's previous frame is all zeros, so a decoder has to start from the same.
    Bytes previous(pixels, 0), frame(pixels);
    uint8_t rgb[768] = {0};
    for (int i = 0; i < options.frames; ++i) {
        bool paletteHere =
            !options.noPalette && (i == 0 || (options.paletteEvery > 0 && i % options.paletteEvery == 0));
        if (paletteHere) {
            MakeScenePalette(options.seed + uint32_t(i), rgb);
            AppendJamPaletteChunk(file, rgb);
        }
        MakeSceneFrame(options.width, options.height, i, options.seed, frame.data());
        Bytes payload;
        int mode = options.mode;
        // A negative mode encodes both ways and keeps the smaller payload; a tie goes to self
        // mode.
        if (mode < 0) {
            Bytes self = EncodeJamFrame(frame.data(), pixels, JamSelfMode, previous.data(), pixels);
            Bytes prev = EncodeJamFrame(frame.data(), pixels, JamPreviousMode, previous.data(), pixels);
            mode = self.size() <= prev.size() ? JamSelfMode : JamPreviousMode;
            payload = mode == JamSelfMode ? self : prev;
        } else {
            payload = EncodeJamFrame(frame.data(), pixels, JamCopyMode(mode), previous.data(), pixels);
        }
        AppendJamChunk(file, 0, uint32_t(mode), int32_t(pixels), payload);
        if (frames) frames->push_back(frame);
        // One entry per frame, repeating the palette in force; with noPalette it stays all zeros.
        if (framePalettes) framePalettes->push_back(Bytes(rgb, rgb + 768));
        previous = frame;
    }
    return file;
}
