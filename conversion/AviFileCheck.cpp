#include "AviFileCheck.h"

#include <string.h>

static uint32_t ReadWord(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

static bool IsFourCc(const uint8_t* p, const char* code) {
    return memcmp(p, code, 4) == 0;
}

static void PutWord(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

bool AviMemoryBytes::ReadAt(uint64_t offset, void* to, size_t count) {
    if (offset > size || count > size - offset) return false;
    if (count > 0) memcpy(to, bytes + offset, count);
    return true;
}

namespace {

// A header list larger than this is not one the interface wrote.
const uint32_t MaxHeaderListBytes = 1u << 20;
const uint32_t IndexHasEntries = 0x10; // AVIF_HASINDEX in avih's flags
const uint32_t IndexKeyFrame = 0x10;   // AVIIF_KEYFRAME in an index entry

struct Stream {
    uint32_t type;        // "vids", "auds", ...
    uint64_t lengthField; // file offset of strh's dwLength
    uint32_t length;      // its value
    uint32_t sampleSize;  // strh's dwSampleSize
    uint32_t compression; // strf's biCompression, video only
};

struct Layout {
    uint32_t riffSize = 0;
    bool headers = false; // hdrl with avih and a video stream
    uint64_t avih = 0;    // file offset of avih's data
    uint32_t avihFlags = 0;
    std::vector<Stream> streams;
    int videoStream = -1;
    bool movi = false;
    uint64_t moviAt = 0; // file offset of the LIST header
    uint32_t moviSize = 0;
    bool index = false;
    uint64_t indexAt = 0; // file offset of the idx1 header
    uint32_t indexSize = 0;
    uint64_t chunksEnd = 0; // where the last top-level chunk looked at ends
};

// Chunks inside [begin, end) of bytes held in memory: the first with id (and list type).
bool FindChunk(const uint8_t* bytes, size_t begin, size_t end, const char* id, const char* listType,
               size_t* data, size_t* dataSize) {
    size_t at = begin;
    while (at + 8 <= end) {
        const uint32_t size = ReadWord(bytes + at + 4);
        if (size > end - (at + 8)) return false;
        if (IsFourCc(bytes + at, id) && (!listType || (size >= 4 && IsFourCc(bytes + at + 8, listType)))) {
            *data = at + 8;
            *dataSize = size;
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

// The header list's data (after its list type) at file offset base.
void ReadHeaders(const std::vector<uint8_t>& list, uint64_t base, Layout* layout) {
    size_t data, size;
    if (!FindChunk(list.data(), 0, list.size(), "avih", nullptr, &data, &size) || size < 56) return;
    layout->avih = base + data;
    layout->avihFlags = ReadWord(&list[data + 12]);
    size_t at = 0;
    size_t strl, strlSize;
    while (FindChunk(list.data(), at, list.size(), "LIST", "strl", &strl, &strlSize)) {
        at = strl + strlSize + (strlSize & 1);
        size_t strh, strhSize, strf, strfSize;
        if (!FindChunk(list.data(), strl + 4, strl + strlSize, "strh", nullptr, &strh, &strhSize) ||
            strhSize < 48)
            return;
        Stream stream;
        stream.type = ReadWord(&list[strh]);
        stream.lengthField = base + strh + 32;
        stream.length = ReadWord(&list[strh + 32]);
        stream.sampleSize = ReadWord(&list[strh + 44]);
        stream.compression = 0;
        if (IsFourCc(&list[strh], "vids")) {
            if (FindChunk(list.data(), strl + 4, strl + strlSize, "strf", nullptr, &strf, &strfSize) &&
                strfSize >= 20)
                stream.compression = ReadWord(&list[strf + 16]);
            if (layout->videoStream < 0) layout->videoStream = static_cast<int>(layout->streams.size());
        }
        layout->streams.push_back(stream);
    }
    layout->headers = layout->videoStream >= 0;
}

// The RIFF header, the header list and where movi and idx1 lie. Top-level chunks are followed
// while their headers lie inside the file (and the RIFF chunk, withinRiff); a chunk whose size
// runs past that ends the walk.
bool ReadLayout(AviBytes& file, bool withinRiff, Layout* layout) {
    uint8_t head[12];
    if (!file.ReadAt(0, head, sizeof head) || !IsFourCc(head, "RIFF") || !IsFourCc(head + 8, "AVI "))
        return false;
    layout->riffSize = ReadWord(head + 4);
    uint64_t limit = file.Size();
    if (withinRiff && 8 + static_cast<uint64_t>(layout->riffSize) < limit) limit = 8 + layout->riffSize;
    uint64_t at = 12;
    while (at + 8 <= limit) {
        uint8_t chunk[12];
        if (!file.ReadAt(at, chunk, 8)) break;
        const uint32_t size = ReadWord(chunk + 4);
        const bool list = IsFourCc(chunk, "LIST") && size >= 4 && file.ReadAt(at + 8, chunk + 8, 4);
        const uint64_t end = at + 8 + size;
        if (list && IsFourCc(chunk + 8, "hdrl") && !layout->headers && !layout->movi) {
            if (size > MaxHeaderListBytes || end > limit) return false;
            std::vector<uint8_t> data(size - 4);
            if (!file.ReadAt(at + 12, data.data(), data.size())) return false;
            ReadHeaders(data, at + 12, layout);
        } else if (list && IsFourCc(chunk + 8, "movi") && !layout->movi) {
            layout->movi = true;
            layout->moviAt = at;
            layout->moviSize = size;
        } else if (IsFourCc(chunk, "idx1") && layout->movi && !layout->index) {
            // The index follows the chunks it lists.
            layout->index = true;
            layout->indexAt = at;
            layout->indexSize = size;
        }
        layout->chunksEnd = end;
        if (end > limit) break;
        at = end + (size & 1);
    }
    return layout->headers;
}

// The stream of a movi chunk id such as "00db" or "01wb"; -1 when it names none of the file's,
// or a kind of chunk that its stream does not take.
int StreamOfChunk(const Layout& layout, const uint8_t* id) {
    if (id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9') return -1;
    const int stream = (id[0] - '0') * 10 + (id[1] - '0');
    if (stream >= static_cast<int>(layout.streams.size())) return -1;
    const uint32_t type = layout.streams[stream].type;
    const bool video = (id[2] == 'd' && (id[3] == 'b' || id[3] == 'c'));
    const bool audio = (id[2] == 'w' && id[3] == 'b');
    if (video && type == ReadWord(reinterpret_cast<const uint8_t*>("vids"))) return stream;
    if (audio && type == ReadWord(reinterpret_cast<const uint8_t*>("auds"))) return stream;
    return -1;
}

bool TrailingZeros(AviBytes& file, uint64_t from) {
    const uint64_t size = file.Size();
    if (from > size || size - from > AviTrailingZeros) return false;
    uint8_t rest[AviTrailingZeros];
    const size_t count = static_cast<size_t>(size - from);
    if (!file.ReadAt(from, rest, count)) return false;
    for (size_t i = 0; i < count; i++)
        if (rest[i] != 0) return false;
    return true;
}

} // namespace

AviFileFacts CheckAviFile(AviBytes& file) {
    AviFileFacts facts = {};
    Layout layout;
    const uint64_t size = file.Size();
    if (!ReadLayout(file, true, &layout)) return facts;
    const uint64_t riffEnd = 8 + static_cast<uint64_t>(layout.riffSize);
    const uint64_t moviEnd = layout.moviAt + 8 + layout.moviSize;
    const uint64_t indexEnd = layout.indexAt + 8 + layout.indexSize;
    if (riffEnd > size || !TrailingZeros(file, riffEnd) || layout.chunksEnd > riffEnd) return facts;
    if (!layout.movi || layout.moviSize < 4 || moviEnd > riffEnd) return facts;
    if (!layout.index || layout.indexSize % 16 != 0 || indexEnd > riffEnd || layout.indexAt < moviEnd)
        return facts;

    // The entries, a block at a time; offsets count from the 'movi' list type.
    const uint64_t base = layout.moviAt + 8;
    const uint32_t entries = layout.indexSize / 16;
    uint8_t block[4096 * 16];
    uint8_t last[16] = {};
    bool valid = true;
    for (uint32_t done = 0; done < entries && valid;) {
        const uint32_t count = entries - done < 4096 ? entries - done : 4096;
        if (!file.ReadAt(layout.indexAt + 8 + 16ull * done, block, 16u * count)) return facts;
        for (uint32_t i = 0; i < count; i++) {
            const uint8_t* entry = block + 16 * i;
            const int stream = StreamOfChunk(layout, entry);
            const uint64_t chunk = base + ReadWord(entry + 8);
            const uint32_t bytes = ReadWord(entry + 12);
            if (stream < 0 || chunk < base + 4 || chunk + 8 + bytes > moviEnd) {
                valid = false;
                break;
            }
            if (stream == layout.videoStream)
                facts.videoFrames++;
            else if (layout.streams[stream].type == ReadWord(reinterpret_cast<const uint8_t*>("auds")))
                facts.audioBytes += bytes;
        }
        if (valid && done + count == entries) memcpy(last, block + 16 * (count - 1), 16);
        done += count;
    }
    facts.indexEntries = entries;
    if (!valid) return facts;
    // The last entry's chunk is where the index says, with its id and size.
    if (entries > 0) {
        uint8_t header[8];
        if (!file.ReadAt(base + ReadWord(last + 8), header, sizeof header) || memcmp(header, last, 4) != 0 ||
            ReadWord(header + 4) != ReadWord(last + 12))
            return facts;
    }
    facts.whole = layout.streams[layout.videoStream].length == facts.videoFrames;
    return facts;
}

bool PlanAviCutBack(AviBytes& file, uint32_t maxFrames, AviCutBack* plan) {
    Layout layout;
    const uint64_t size = file.Size();
    if (!ReadLayout(file, false, &layout) || !layout.movi) return false;
    const uint64_t base = layout.moviAt + 8;
    // A movi size that the file holds marks where the chunks end; any other is not trusted.
    uint64_t limit = size;
    const bool moviFits = layout.moviSize >= 4 && base + layout.moviSize <= size;
    if (moviFits) limit = base + layout.moviSize;
    bool hasAudio = false;
    for (const Stream& stream : layout.streams)
        if (stream.type == ReadWord(reinterpret_cast<const uint8_t*>("auds"))) hasAudio = true;

    struct Chunk {
        uint8_t id[4];
        uint64_t at;
        uint32_t size;
        bool video;
    };
    std::vector<Chunk> chunks;
    size_t kept = 0; // chunks of the frames kept
    uint64_t keptEnd = base + 4;
    uint32_t frames = 0;
    bool pendingVideo = false;
    bool pendingAudio = false;
    uint64_t at = base + 4;
    bool cleanEnd = false;
    while (frames < maxFrames) {
        if (at == limit) {
            cleanEnd = moviFits;
            break;
        }
        uint8_t header[8];
        if (at + 8 > limit || !file.ReadAt(at, header, sizeof header)) break;
        const uint32_t bytes = ReadWord(header + 4);
        const uint64_t next = at + 8 + bytes + (bytes & 1);
        if (next > limit) break;
        if (IsFourCc(header, "JUNK")) {
            at = next;
            continue;
        }
        const int stream = StreamOfChunk(layout, header);
        if (stream < 0) break;
        const bool video = stream == layout.videoStream;
        if (video && pendingVideo) {
            // The frame before this one is whole.
            kept = chunks.size();
            keptEnd = at;
            frames++;
            pendingAudio = false;
            if (frames >= maxFrames) {
                pendingVideo = false;
                break;
            }
        }
        if (video)
            pendingVideo = true;
        else
            pendingAudio = true;
        Chunk chunk;
        memcpy(chunk.id, header, 4);
        chunk.at = at;
        chunk.size = bytes;
        chunk.video = video;
        chunks.push_back(chunk);
        at = next;
    }
    if (pendingVideo && frames < maxFrames && (cleanEnd || !hasAudio || pendingAudio)) {
        kept = chunks.size();
        keptEnd = at;
        frames++;
    }

    plan->end = keptEnd;
    plan->videoFrames = frames;
    plan->audioBytes = 0;
    plan->index.assign(8 + 16 * kept, 0);
    memcpy(plan->index.data(), "idx1", 4);
    PutWord(&plan->index[4], static_cast<uint32_t>(16 * kept));
    const bool allKeyFrames = layout.streams[layout.videoStream].compression == 0;
    bool firstVideo = true;
    for (size_t i = 0; i < kept; i++) {
        const Chunk& chunk = chunks[i];
        uint8_t* entry = &plan->index[8 + 16 * i];
        memcpy(entry, chunk.id, 4);
        // Without the compressor's record of key frames, only the first frame of a compressed
        // stream is sure to be one.
        const bool key = !chunk.video || allKeyFrames || firstVideo;
        if (chunk.video)
            firstVideo = false;
        else
            plan->audioBytes += chunk.size;
        PutWord(entry + 4, key ? IndexKeyFrame : 0);
        PutWord(entry + 8, static_cast<uint32_t>(chunk.at - base));
        PutWord(entry + 12, chunk.size);
    }

    plan->words.clear();
    const uint64_t fileEnd = keptEnd + plan->index.size();
    plan->words.push_back({4, static_cast<uint32_t>(fileEnd - 8)});
    plan->words.push_back({layout.moviAt + 4, static_cast<uint32_t>(keptEnd - base)});
    plan->words.push_back({layout.avih + 12, layout.avihFlags | IndexHasEntries});
    plan->words.push_back({layout.avih + 16, frames});
    for (const Stream& stream : layout.streams) {
        if (&stream == &layout.streams[layout.videoStream]) {
            plan->words.push_back({stream.lengthField, frames});
        } else if (stream.type == ReadWord(reinterpret_cast<const uint8_t*>("auds"))) {
            uint64_t samples = stream.sampleSize ? plan->audioBytes / stream.sampleSize : plan->audioBytes;
            plan->words.push_back({stream.lengthField, static_cast<uint32_t>(samples)});
        }
    }
    return true;
}
