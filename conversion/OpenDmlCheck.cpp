/*
 * Reads a file's headers into Headers, then walks its movi lists into one Segment a RIFF chunk;
 * both entry points work from these two results. CheckOpenDmlFile compares the indexes, lengths
 * and frame counts with the chunks the walk met. PlanOpenDmlCutBack picks the last whole frame
 * among the same chunks and builds new index bytes and header words, without writing to the file
 * itself. The walk goes on to the next RIFF chunk only while the one before it is closed, so every
 * Segment but the last is known to be closed.
 */
#include "OpenDmlCheck.h"

#include <algorithm>
#include <string.h>

namespace {

// Bounds the memory taken for hdrl, since its size comes from the file: a list of more than 1 MiB
// makes ReadHeaders fail.
const uint32_t MaxHeaderListBytes = 1u << 20;
const uint32_t IndexHasEntries = 0x10; // AVIF_HASINDEX
const uint32_t IndexKeyFrame = 0x10;   // AVIIF_KEYFRAME
// Top bit of the size in an ix## entry, set when the chunk is not a key frame. idx1 works the
// other way round: there a set IndexKeyFrame marks a key frame.
const uint32_t NotKeyFrame = 0x80000000u;

// The top byte is made unsigned before its shift, as a byte of 0x80 or more shifted by 24 as an
// int would reach the sign bit.
uint32_t Word(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Quad(const uint8_t* p) {
    return Word(p) | (static_cast<uint64_t>(Word(p + 4)) << 32);
}
bool Is(const uint8_t* p, const char* code) {
    return memcmp(p, code, 4) == 0;
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// What the checks need of one strl. The file offsets serve the words a cut-back writes in place,
// indxData the reading of the super index from the copy in memory.
struct Stream {
    bool audio;
    uint64_t strhAt; // file offset of strh's data
    uint32_t length; // strh's dwLength
    uint32_t sampleSize;
    uint32_t compression; // video: strf's biCompression
    uint64_t indxAt = 0;  // file offset of indx's data; 0: none
    size_t indxData = 0;  // ... and its place in Headers::hdrl
    // Entries of 16 bytes that fit behind the 24-byte head of indx: 4120 bytes of data have room
    // for (4120 - 24) / 16 = 256.
    uint32_t indxCapacity = 0;
};

struct Headers {
    std::vector<uint8_t> hdrl; // the list's data after its type
    uint64_t hdrlAt = 0;       // file offset of hdrl[0]
    uint32_t riffSize = 0;
    uint64_t avihAt = 0;
    uint32_t avihFlags = 0, avihFrames = 0;
    uint64_t dmlhAt = 0;
    uint32_t dmlhFrames = 0;
    std::vector<Stream> streams;
    uint64_t moviAt = 0; // the first movi's LIST header; 0: none
};

// Finds the first chunk from begin on with this id and, if type is given, this list type. A chunk
// size running past end stops the search with false. A list's data starts with its type, so
// callers search inside a list from its data + 4.
bool FindChunk(const std::vector<uint8_t>& b, size_t begin, size_t end, const char* id, const char* type,
               size_t* data, size_t* size) {
    size_t at = begin;
    while (at + 8 <= end) {
        const uint32_t n = Word(&b[at + 4]);
        // Compared by subtraction, so that a huge n cannot overflow a sum; the loop condition
        // keeps the right side from going below zero.
        if (n > end - (at + 8)) return false;
        if (Is(&b[at], id) && (!type || (n >= 4 && Is(&b[at + 8], type)))) {
            *data = at + 8;
            *size = n;
            return true;
        }
        // Odd data is followed by a pad byte that its size leaves out: 5 bytes of data move at on
        // by 8 + 5 + 1 = 14.
        at += 8 + static_cast<size_t>(n) + (n & 1);
    }
    return false;
}

// The first RIFF chunk's headers and where its movi list begins; false without a video stream
// first, an indx a stream and dmlh.
bool ReadHeaders(AviBytes& file, Headers* h) {
    uint8_t head[12];
    if (!file.ReadAt(0, head, 12) || !Is(head, "RIFF") || !Is(head + 8, "AVI ")) return false;
    h->riffSize = Word(head + 4);
    const uint64_t size = file.Size();
    uint64_t at = 12;
    bool haveHdrl = false;
    // Steps over the top-level chunks up to the first movi, which must come after hdrl. The size
    // of that movi is not looked at here; WalkSegment weighs it.
    while (at + 12 <= size && !h->moviAt) {
        uint8_t chunk[12];
        if (!file.ReadAt(at, chunk, 12)) return false;
        const uint32_t n = Word(chunk + 4);
        const bool list = Is(chunk, "LIST") && n >= 4;
        if (list && Is(chunk + 8, "hdrl") && !haveHdrl) {
            if (n > MaxHeaderListBytes || at + 8 + n > size) return false;
            // list has made sure that n is at least 4, so n - 4 does not wrap.
            h->hdrl.resize(n - 4);
            h->hdrlAt = at + 12;
            if (!file.ReadAt(at + 12, h->hdrl.data(), h->hdrl.size())) return false;
            haveHdrl = true;
        } else if (list && Is(chunk + 8, "movi")) {
            if (!haveHdrl) return false;
            h->moviAt = at;
            break;
        }
        at += 8 + static_cast<uint64_t>(n) + (n & 1);
    }
    if (!haveHdrl || !h->moviAt) return false;

    const std::vector<uint8_t>& b = h->hdrl;
    const uint64_t base = h->hdrlAt;
    size_t data, n;
    // With 56 bytes there, the words at 12 (flags) and 16 (frames) lie inside the data.
    if (!FindChunk(b, 0, b.size(), "avih", nullptr, &data, &n) || n < 56) return false;
    h->avihAt = base + data;
    h->avihFlags = Word(&b[data + 12]);
    h->avihFrames = Word(&b[data + 16]);
    size_t odml, odmlSize;
    if (!FindChunk(b, 0, b.size(), "LIST", "odml", &odml, &odmlSize) ||
        !FindChunk(b, odml + 4, odml + odmlSize, "dmlh", nullptr, &data, &n) || n < 4)
        return false;
    h->dmlhAt = base + data;
    h->dmlhFrames = Word(&b[data]);
    size_t from = 0, strl, strlSize;
    while (FindChunk(b, from, b.size(), "LIST", "strl", &strl, &strlSize)) {
        // The next search starts behind this strl and its pad byte. Without that pad byte at the
        // very end, from is one past the end, and FindChunk then finds nothing.
        from = strl + strlSize + (strlSize & 1);
        const size_t end = strl + strlSize;
        size_t strh, strhSize, strf, strfSize, indx, indxSize;
        if (!FindChunk(b, strl + 4, end, "strh", nullptr, &strh, &strhSize) || strhSize < 48 ||
            !FindChunk(b, strl + 4, end, "strf", nullptr, &strf, &strfSize) ||
            !FindChunk(b, strl + 4, end, "indx", nullptr, &indx, &indxSize) || indxSize < 24)
            return false;
        Stream s;
        const bool video = Is(&b[strh], "vids");
        s.audio = Is(&b[strh], "auds");
        if (!video && !s.audio) return false;
        if (video != h->streams.empty()) return false; // video first, and only once
        s.strhAt = base + strh;
        s.length = Word(&b[strh + 32]);
        s.sampleSize = Word(&b[strh + 44]);
        s.compression = video && strfSize >= 20 ? Word(&b[strf + 16]) : 0;
        if (video && strfSize < 20) return false;
        // An index of indexes, four longs an entry.
        if (b[indx] != 4 || b[indx + 1] != 0 || b[indx + 2] != 0 || b[indx + 3] != 0) return false;
        s.indxAt = base + indx;
        s.indxData = indx;
        s.indxCapacity = static_cast<uint32_t>((indxSize - 24) / 16);
        h->streams.push_back(s);
        // The bound also keeps every stream number below 100, the amount StreamOf adds to tell an
        // ix## from a data chunk.
        if (h->streams.size() > 10) return false;
    }
    return !h->streams.empty();
}

// A data chunk of a movi. size is the figure in its header, without the pad byte; the data begins
// at at + 8.
struct Chunk {
    uint64_t at; // its header
    uint32_t size;
    uint8_t stream;
    uint8_t id[4];
};

// size leaves out the 8-byte header and the pad byte. The super index counts both, hence 8 + size
// + (size & 1) where the two meet.
struct Index {
    uint64_t at = 0; // its header; 0: none
    uint32_t size = 0;
};

// One RIFF chunk as the walk found it. chunks keeps the file's order, on which both index checks
// and the cut-back's choice of frames rest. ix gets one element a stream, whose at stays 0 when no
// index was met.
struct Segment {
    uint64_t riffAt, moviAt;
    uint32_t riffSize, moviSize;
    bool closed = false; // RIFF and movi sizes that the file holds, and a walk that met their end
    std::vector<Chunk> chunks;
    std::vector<Index> ix; // a stream
    bool twice = false;    // a stream's ix## met more than once
    Index idx1;
    uint64_t walked = 0; // where the walk of movi stopped
};

// The stream of a movi chunk id, -1 for none of the file's; ix## gives 100 + the stream.
int StreamOf(const Headers& h, const uint8_t* id) {
    // With two streams, the second for sound, 01wb gives 1 and ix01 gives 101, while 02wb and 01dc
    // give -1. WalkSegment stops at a -1.
    const bool digits = id[2] >= '0' && id[2] <= '9' && id[3] >= '0' && id[3] <= '9';
    if (id[0] == 'i' && id[1] == 'x' && digits) {
        const int s = (id[2] - '0') * 10 + (id[3] - '0');
        return s < static_cast<int>(h.streams.size()) ? 100 + s : -1;
    }
    if (id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9') return -1;
    const int s = (id[0] - '0') * 10 + (id[1] - '0');
    if (s >= static_cast<int>(h.streams.size())) return -1;
    // Full frames are "db" chunks, compressed ones "dc".
    const bool video = id[2] == 'd' && id[3] == (h.streams[s].compression == 0 ? 'b' : 'c');
    const bool audio = id[2] == 'w' && id[3] == 'b';
    return (h.streams[s].audio ? audio : video) ? s : -1;
}

bool StandardIndexAgrees(AviBytes& file, const Headers& h, const Segment& seg, int s,
                         std::vector<bool>* keys);
bool LegacyIndexAgrees(AviBytes& file, const Headers& h, const Segment& seg, const std::vector<bool>& keys);

// Walks the movi of one RIFF chunk; closed when its sizes are held by the file and its chunks
// fill it exactly, with an ix## a stream (and idx1 after the first) that lists them.
void WalkSegment(AviBytes& file, const Headers& h, Segment* seg, bool first) {
    const uint64_t size = file.Size();
    const uint64_t riffEnd = seg->riffAt + 8 + static_cast<uint64_t>(seg->riffSize);
    const bool riffHeld = seg->riffSize >= 4 && riffEnd <= size;
    const uint64_t moviEnd = seg->moviAt + 8 + static_cast<uint64_t>(seg->moviSize);
    const bool moviHeld = seg->moviSize >= 4 && moviEnd <= (riffHeld ? riffEnd : size);
    // Where the walk has to end: at the end of movi if its size can be right, else at the RIFF
    // chunk's, else at the file's. With a movi size of 0 the chunks are still gathered, so that a
    // cut-back can keep them, though closed stays false.
    const uint64_t limit = moviHeld ? moviEnd : riffHeld ? riffEnd : size;
    seg->ix.assign(h.streams.size(), Index());
    uint64_t at = seg->moviAt + 12;
    bool clean = false;
    for (;;) {
        if (at == limit) {
            clean = true;
            break;
        }
        uint8_t header[8];
        if (at + 8 > limit || !file.ReadAt(at, header, 8)) break;
        const uint32_t n = Word(header + 4);
        // at is 64 bits wide, so a size near 4 GiB goes past limit instead of wrapping. A chunk
        // that does not fit whole, pad byte included, ends the walk and is not recorded.
        const uint64_t next = at + 8 + n + (n & 1);
        if (next > limit) break;
        // JUNK is stepped over without a record, also between and after the ix## chunks.
        if (!Is(header, "JUNK")) {
            const int s = StreamOf(h, header);
            if (s < 0) break;
            if (s >= 100) {
                Index& ix = seg->ix[s - 100];
                // A second ix## of a stream replaces the first in seg->ix, and twice then keeps
                // the segment from counting as closed.
                if (ix.at) seg->twice = true;
                ix.at = at;
                ix.size = n;
            } else {
                // The indexes close a movi: no chunk follows them.
                bool indexMet = false;
                for (const Index& ix : seg->ix)
                    if (ix.at) indexMet = true;
                if (indexMet) break;
                Chunk c;
                c.at = at;
                c.size = n;
                c.stream = static_cast<uint8_t>(s);
                memcpy(c.id, header, 4);
                seg->chunks.push_back(c);
            }
        }
        at = next;
    }
    seg->walked = at;
    bool indexed = !seg->twice;
    for (const Index& ix : seg->ix)
        if (!ix.at) indexed = false;
    // From here on closed can only be taken back, by the checks of what follows movi and of the
    // indexes.
    seg->closed = riffHeld && moviHeld && clean && indexed;
    // Nothing in the RIFF chunk after movi but the first one's idx1.
    const uint64_t afterMovi = moviEnd + (seg->moviSize & 1);
    if (seg->closed && first) {
        uint8_t header[8];
        // No pad byte enters this sum: LegacyIndexAgrees refuses an idx1 whose size is not a
        // multiple of 16.
        if (afterMovi + 8 <= riffEnd && file.ReadAt(afterMovi, header, 8) && Is(header, "idx1") &&
            afterMovi + 8 + Word(header + 4) == riffEnd) {
            seg->idx1.at = afterMovi;
            seg->idx1.size = Word(header + 4);
        } else {
            seg->closed = false;
        }
    } else if (seg->closed && afterMovi != riffEnd) {
        seg->closed = false;
    }
    // The standard indexes come first because that of stream 0, the video, fills keys, which
    // LegacyIndexAgrees then reads. Both run only while closed holds, and so only when every
    // stream has an ix##.
    std::vector<bool> keys;
    for (size_t s = 0; seg->closed && s < h.streams.size(); s++)
        if (!StandardIndexAgrees(file, h, *seg, static_cast<int>(s), s == 0 ? &keys : nullptr))
            seg->closed = false;
    if (seg->closed && first && !LegacyIndexAgrees(file, h, *seg, keys)) seg->closed = false;
}

// The RIFF chunks in order while each before the next is closed, its indexes agreeing.
void WalkFile(AviBytes& file, const Headers& h, std::vector<Segment>* segments) {
    // The first segment is handed on even when it is not closed, so that a cut-back can use its
    // chunks. The list stays empty only when the movi header cannot be read.
    Segment first;
    first.riffAt = 0;
    first.riffSize = h.riffSize;
    first.moviAt = h.moviAt;
    uint8_t head[12];
    if (!file.ReadAt(h.moviAt, head, 12)) return;
    first.moviSize = Word(head + 4);
    WalkSegment(file, h, &first, true);
    segments->push_back(std::move(first));
    const uint64_t size = file.Size();
    while (segments->back().closed) {
        // The push_back below may move the elements, so last is used only to work out at before
        // it.
        const Segment& last = segments->back();
        const uint64_t at = last.riffAt + 8 + static_cast<uint64_t>(last.riffSize) + (last.riffSize & 1);
        uint8_t riff[24];
        // An AVIX chunk must open with its movi at once: 12 bytes of RIFF header and 12 of LIST
        // make the 24 read here. Anything else ends the walk quietly, and CheckOpenDmlFile then
        // sees that the last segment does not reach the end of the file.
        if (at + 24 > size || !file.ReadAt(at, riff, 24) || !Is(riff, "RIFF") || !Is(riff + 8, "AVIX") ||
            !Is(riff + 12, "LIST") || !Is(riff + 20, "movi"))
            return;
        Segment seg;
        seg.riffAt = at;
        seg.riffSize = Word(riff + 4);
        seg.moviAt = at + 12;
        seg.moviSize = Word(riff + 16);
        WalkSegment(file, h, &seg, false);
        segments->push_back(std::move(seg));
    }
}

// How far a chunk moves its stream on, in the unit of strh's dwLength: 1 for a video frame, whole
// samples for sound. 4410 bytes at a sampleSize of 4 give 1102; with a sampleSize of 0 a sound
// chunk counts as 1.
uint32_t Ticks(const Stream& s, uint32_t bytes) {
    if (!s.audio) return 1;
    return s.sampleSize ? bytes / s.sampleSize : 1;
}

// The ix## of stream s in seg lists the stream's chunks there, in order; keys gets each video
// entry's key flag.
bool StandardIndexAgrees(AviBytes& file, const Headers& h, const Segment& seg, int s,
                         std::vector<bool>* keys) {
    const Index& ix = seg.ix[s];
    if (ix.size < 24) return false;
    uint8_t head[24];
    if (!file.ReadAt(ix.at + 8, head, 24)) return false;
    // Two longs an entry, an index of chunks.
    if (head[0] != 2 || head[1] != 0 || head[2] != 0 || head[3] != 1) return false;
    const uint32_t entries = Word(head + 4);
    // Bounds the count by the chunk's own size, so that the reads below stay inside the index.
    // Unused room behind the entries is accepted.
    if (entries > (ix.size - 24) / 8) return false;
    // Entries hold 32-bit offsets from this 64-bit base, which lets an index reach chunks beyond 4
    // GiB.
    const uint64_t base = Quad(head + 12);
    std::vector<const Chunk*> mine;
    for (const Chunk& c : seg.chunks)
        if (c.stream == s) {
            // An ix## names a single chunk id for all its entries, so each chunk of the stream
            // must carry that id.
            if (!Is(c.id, reinterpret_cast<const char*>(head + 8))) return false;
            mine.push_back(&c);
        }
    if (mine.size() != entries) return false;
    // A full frame needs no earlier one, so in such a stream every entry must be flagged as key.
    // Sound entries are held to the same below.
    const bool allKeys = !h.streams[s].audio && h.streams[s].compression == 0;
    // Entries are read 512 at a time, so the buffer stays 4096 bytes however long the index is.
    // They begin 32 bytes into the chunk, after its header (8) and the index head (24).
    uint8_t block[512 * 8];
    for (uint32_t done = 0; done < entries;) {
        const uint32_t count = std::min<uint32_t>(entries - done, 512);
        if (!file.ReadAt(ix.at + 32 + 8ull * done, block, 8u * count)) return false;
        for (uint32_t i = 0; i < count; i++) {
            const Chunk& c = *mine[done + i];
            const uint32_t size = Word(block + 8 * i + 4);
            const bool key = (size & NotKeyFrame) == 0;
            // These offsets lead to a chunk's data, hence c.at + 8; those in idx1 lead to its
            // header.
            if (base + Word(block + 8 * i) != c.at + 8 || (size & ~NotKeyFrame) != c.size) return false;
            if ((allKeys || h.streams[s].audio) && !key) return false;
            if (keys) keys->push_back(key);
        }
        done += count;
    }
    return true;
}

// idx1 lists every chunk of the first movi, offsets from its list type, video key frames as
// the standard index has them.
bool LegacyIndexAgrees(AviBytes& file, const Headers& h, const Segment& seg, const std::vector<bool>& keys) {
    // With the counts equal, the loop can run over seg.chunks and stay inside idx1.
    if (seg.idx1.size % 16 != 0 || seg.idx1.size / 16 != seg.chunks.size()) return false;
    // Offsets count from the list type at moviAt + 8, so a first chunk at moviAt + 12 is listed as
    // 4.
    const uint64_t base = seg.moviAt + 8;
    uint8_t block[512 * 16];
    size_t video = 0;
    const size_t entries = seg.chunks.size();
    for (size_t done = 0; done < entries;) {
        const size_t count = std::min<size_t>(entries - done, 512);
        if (!file.ReadAt(seg.idx1.at + 8 + 16ull * done, block, 16 * count)) return false;
        for (size_t i = 0; i < count; i++) {
            const uint8_t* e = block + 16 * i;
            const Chunk& c = seg.chunks[done + i];
            if (memcmp(e, c.id, 4) != 0 || base + Word(e + 8) != c.at || Word(e + 12) != c.size) return false;
            const bool key = (Word(e + 4) & IndexKeyFrame) != 0;
            // Sound must be flagged as key. video moves on with video entries alone, which pairs
            // each with its flag from the standard index.
            if (h.streams[c.stream].audio ? !key : (video >= keys.size() || key != keys[video++]))
                return false;
        }
        done += count;
    }
    return true;
}

} // namespace

// Returns at the first disagreement, with whole still false. The counts are filled in before the
// comparisons, so for a damaged file with readable headers the caller still gets what the walk
// met.
OpenDmlFacts CheckOpenDmlFile(AviBytes& file) {
    OpenDmlFacts facts = {};
    Headers h;
    if (!ReadHeaders(file, &h)) return facts;
    std::vector<Segment> segments;
    WalkFile(file, h, &segments);
    if (segments.empty()) return facts;
    facts.riffChunks = static_cast<uint32_t>(segments.size());
    std::vector<uint64_t> ticks(h.streams.size(), 0);
    uint32_t firstFrames = 0;
    for (size_t i = 0; i < segments.size(); i++)
        for (const Chunk& c : segments[i].chunks) {
            if (c.stream == 0) {
                facts.videoFrames++;
                if (i == 0) firstFrames++;
            } else if (h.streams[c.stream].audio) {
                facts.audioBytes += c.size;
            }
            ticks[c.stream] += Ticks(h.streams[c.stream], c.size);
        }

    // WalkFile goes past a segment only when it is closed, so testing the last covers them all.
    // The comparison with the file's size catches bytes after it, be they stray or a further RIFF
    // chunk that the walk refused.
    const Segment& last = segments.back();
    if (!last.closed || last.riffAt + 8 + static_cast<uint64_t>(last.riffSize) != file.Size()) return facts;
    for (size_t s = 0; s < h.streams.size(); s++) {
        const Stream& stream = h.streams[s];
        const uint8_t* indx = &h.hdrl[stream.indxData];
        // The capacity test keeps the entry reads below inside indx.
        if (Word(indx + 4) != segments.size() || segments.size() > stream.indxCapacity) return facts;
        for (size_t i = 0; i < segments.size(); i++) {
            // An entry is 8 bytes of file offset, 4 of size and 4 of duration. An ix## of 100
            // entries has 24 + 800 = 824 bytes of data and is listed with 832.
            const uint8_t* e = indx + 24 + 16 * i;
            const Index& ix = segments[i].ix[s];
            uint32_t duration = 0;
            for (const Chunk& c : segments[i].chunks)
                if (c.stream == s) duration += Ticks(stream, c.size);
            if (Quad(e) != ix.at || Word(e + 8) != 8 + ix.size + (ix.size & 1) || Word(e + 12) != duration)
                return facts;
        }
        if (stream.length != ticks[s]) return facts;
    }
    facts.whole = h.dmlhFrames == facts.videoFrames && h.avihFrames == firstFrames;
    return facts;
}

// Works in three steps: choose the chunks to keep, count them by stream and RIFF chunk, then lay
// out the new indexes and header words. plan is first touched after the capacity check, so it is
// unchanged when the result is false.
bool PlanOpenDmlCutBack(AviBytes& file, uint32_t maxFrames, const std::vector<uint32_t>* keyFrames,
                        OpenDmlCutBack* plan) {
    Headers h;
    if (!ReadHeaders(file, &h)) return false;
    std::vector<Segment> segments;
    WalkFile(file, h, &segments);
    if (segments.empty()) return false;
    // ReadHeaders accepts video as the first stream only, so a second stream is sound.
    const bool hasAudio = h.streams.size() > 1;

    // The frames kept: a frame is whole with its video chunk and the sound chunks after it; the
    // last one also when the walk met the end of a closed RIFF chunk.
    struct Place {
        size_t segment, chunk;
    };
    // One sequence over all segments, so that the search for whole frames need not care where a
    // RIFF chunk ends.
    std::vector<Place> order;
    for (size_t i = 0; i < segments.size(); i++)
        for (size_t j = 0; j < segments[i].chunks.size(); j++)
            order.push_back({i, j});
    // kept counts chunks from the start of order, frames the frames in them. A video chunk proves
    // the frame before it whole: with video, sound, video, sound, the third chunk sets kept to 2
    // and frames to 1.
    size_t kept = 0;
    uint32_t frames = 0;
    bool pendingVideo = false, pendingAudio = false;
    size_t n = 0;
    for (; n < order.size() && frames < maxFrames; n++) {
        const Chunk& c = segments[order[n].segment].chunks[order[n].chunk];
        if (c.stream == 0 && pendingVideo) {
            kept = n;
            frames++;
            pendingAudio = false;
            if (frames >= maxFrames) {
                pendingVideo = false;
                break;
            }
        }
        if (c.stream == 0)
            pendingVideo = true;
        else
            pendingAudio = true;
    }
    const bool cleanEnd = n == order.size() && segments.back().closed;
    // No video chunk follows the last frame to prove it whole. It counts when the last RIFF chunk
    // is closed, when there is no sound to wait for, or when a sound chunk came after its picture.
    if (pendingVideo && frames < maxFrames && (cleanEnd || !hasAudio || pendingAudio)) {
        kept = n;
        frames++;
    }

    // The RIFF chunk of the last chunk kept is cut after it and closed again.
    const size_t k = kept > 0 ? order[kept - 1].segment : 0;
    const Segment& seg = segments[k];
    const size_t keptHere = kept > 0 ? order[kept - 1].chunk + 1 : 0;
    // With nothing kept, end stays right behind the list type, and the first RIFF chunk gets
    // indexes without entries.
    uint64_t end = seg.moviAt + 12;
    if (keptHere > 0) {
        const Chunk& c = seg.chunks[keptHere - 1];
        end = c.at + 8 + c.size + (c.size & 1);
    }
    // Each RIFF chunk kept needs a super index entry, k + 1 in all, and indx cannot grow in place.
    for (const Stream& s : h.streams)
        if (k + 1 > s.indxCapacity) return false;

    plan->end = end;
    plan->videoFrames = frames;
    plan->audioBytes = 0;
    plan->riffChunks = static_cast<uint32_t>(k + 1);
    plan->tail.clear();
    plan->words.clear();
    const bool allKeys = h.streams[0].compression == 0;
    uint32_t frame = 0, firstFrames = 0;
    // lengths run over all RIFF chunks kept and go to strh; durations are split by RIFF chunk and
    // go to the super index entries.
    std::vector<uint32_t> lengths(h.streams.size(), 0);
    std::vector<std::vector<uint32_t>> durations(h.streams.size(), std::vector<uint32_t>(k + 1, 0));
    std::vector<uint8_t> keyOf; // key flags of the video chunks of segment k
    for (size_t i = 0; i <= k; i++) {
        const size_t count = i == k ? keptHere : segments[i].chunks.size();
        for (size_t j = 0; j < count; j++) {
            const Chunk& c = segments[i].chunks[j];
            const uint32_t t = Ticks(h.streams[c.stream], c.size);
            lengths[c.stream] += t;
            durations[c.stream][i] += t;
            if (h.streams[c.stream].audio) plan->audioBytes += c.size;
            if (c.stream != 0) continue;
            if (i == 0) firstFrames++;
            if (i == k) {
                // frame counts from 0 over all segments. Frame 0 is a key frame even if keyFrames
                // is null or lacks it, as no picture comes before it. binary_search needs the
                // ascending order asked of the caller.
                const bool key =
                    allKeys || frame == 0 ||
                    (keyFrames && std::binary_search(keyFrames->begin(), keyFrames->end(), frame));
                keyOf.push_back(key);
            }
            frame++;
        }
    }

    // The tail: ix## a stream, then idx1 in the first RIFF chunk.
    std::vector<uint64_t> ixAt(h.streams.size()), ixBytes(h.streams.size());
    for (size_t s = 0; s < h.streams.size(); s++) {
        std::vector<uint8_t>& b = plan->tail;
        // The tail is to be written at end, so a place in it is end plus its offset there.
        ixAt[s] = end + b.size();
        const size_t begin = b.size();
        b.push_back('i');
        b.push_back('x');
        b.push_back(static_cast<uint8_t>('0' + s / 10));
        b.push_back(static_cast<uint8_t>('0' + s % 10));
        // The size, and the entry count below, are written as 0 and filled in once the entries are
        // there.
        Put32(b, 0);
        // The same four bytes that StandardIndexAgrees asks for: two longs an entry, an index of
        // chunks.
        Put16(b, 2);
        b.push_back(0);
        b.push_back(1);
        const size_t countAt = b.size();
        Put32(b, 0);
        // Made from the stream's number and format, so that an index without entries has an id
        // too.
        uint8_t id[4] = {static_cast<uint8_t>('0' + s / 10), static_cast<uint8_t>('0' + s % 10), 0, 0};
        if (h.streams[s].audio)
            memcpy(id + 2, "wb", 2);
        else
            memcpy(id + 2, h.streams[s].compression == 0 ? "db" : "dc", 2);
        for (size_t j = 0; j < keptHere; j++)
            if (seg.chunks[j].stream == s) {
                memcpy(id, seg.chunks[j].id, 4);
                break;
            }
        b.insert(b.end(), id, id + 4);
        // The base is the movi's LIST header, low word first, and entries count from it to a
        // chunk's data: a first chunk at moviAt + 12 is entered as 20.
        Put32(b, static_cast<uint32_t>(seg.moviAt));
        Put32(b, static_cast<uint32_t>(seg.moviAt >> 32));
        Put32(b, 0);
        uint32_t entries = 0;
        size_t video = 0;
        for (size_t j = 0; j < keptHere; j++) {
            const Chunk& c = seg.chunks[j];
            if (c.stream != s) continue;
            // keyOf holds video chunks alone; for sound the right side is not evaluated, so video
            // does not move.
            const bool key = c.stream != 0 || keyOf[video++];
            Put32(b, static_cast<uint32_t>(c.at + 8 - seg.moviAt));
            Put32(b, c.size | (key ? 0 : NotKeyFrame));
            entries++;
        }
        for (int i = 0; i < 4; i++)
            b[countAt + i] = static_cast<uint8_t>(entries >> (8 * i));
        // The size leaves out the chunk's own 8-byte header. 24 + 8 * entries is even, so no pad
        // byte has to follow.
        const uint32_t cb = static_cast<uint32_t>(b.size() - begin - 8);
        for (int i = 0; i < 4; i++)
            b[begin + 4 + i] = static_cast<uint8_t>(cb >> (8 * i));
        ixBytes[s] = b.size() - begin;
    }
    // Taken before idx1 is added, which lies behind movi and must not count in its size.
    const uint64_t moviEnd = end + plan->tail.size();
    if (k == 0) {
        std::vector<uint8_t>& b = plan->tail;
        b.insert(b.end(), {'i', 'd', 'x', '1'});
        Put32(b, static_cast<uint32_t>(16 * keptHere));
        // Starts at 0 again: idx1 goes through the same chunks and gives video the same flags as
        // the ix## above.
        size_t video = 0;
        for (size_t j = 0; j < keptHere; j++) {
            const Chunk& c = seg.chunks[j];
            const bool key = c.stream != 0 || keyOf[video++];
            b.insert(b.end(), c.id, c.id + 4);
            Put32(b, key ? IndexKeyFrame : 0);
            Put32(b, static_cast<uint32_t>(c.at - (seg.moviAt + 8)));
            Put32(b, c.size);
        }
    }
    const uint64_t fileEnd = end + plan->tail.size();

    std::vector<AviCutBack::Word>& w = plan->words;
    // Chunk sizes leave out their 8-byte header: with riffAt 0 and a file ending at 1000, the RIFF
    // size is 992.
    w.push_back({seg.riffAt + 4, static_cast<uint32_t>(fileEnd - seg.riffAt - 8)});
    w.push_back({seg.moviAt + 4, static_cast<uint32_t>(moviEnd - seg.moviAt - 8)});
    w.push_back({h.avihAt + 12, h.avihFlags | IndexHasEntries});
    w.push_back({h.avihAt + 16, firstFrames});
    w.push_back({h.dmlhAt, frames});
    for (size_t s = 0; s < h.streams.size(); s++) {
        const Stream& stream = h.streams[s];
        w.push_back({stream.strhAt + 32, lengths[s]});
        w.push_back({stream.indxAt + 4, static_cast<uint32_t>(k + 1)});
        // Segments before k keep the ix## they have; entry k leads to the one in the tail. All k +
        // 1 entries are written, so it does not matter what the super index held before, and
        // entries past k fall outside the new count.
        for (size_t i = 0; i <= k; i++) {
            const uint64_t at = i == k ? ixAt[s] : segments[i].ix[s].at;
            const uint32_t size = i == k ? static_cast<uint32_t>(ixBytes[s])
                                         : 8 + segments[i].ix[s].size + (segments[i].ix[s].size & 1);
            const uint64_t entry = stream.indxAt + 24 + 16 * i;
            w.push_back({entry, static_cast<uint32_t>(at)});
            w.push_back({entry + 4, static_cast<uint32_t>(at >> 32)});
            w.push_back({entry + 8, size});
            w.push_back({entry + 12, durations[s][i]});
        }
    }
    return true;
}
