/*
 * Checks a movie's structure and works out where each frame lies. ReadMovieLayout comes first: it
 * reads through a ByteSource, decodes the header, compares the sizes it implies with the real
 * size, and turns the audio table into running sums. LocateFrame then finds a frame by arithmetic
 * alone, with no further reading. The layout owns the sums until ReleaseMovieLayout frees them.
 */
#include "MovieContainer.h"

#include <stdlib.h>
#include <string.h>

static const uint8_t movieMagic[4] = {'L', 'Q', 'M', 'V'};

// Built byte by byte, so neither the host's byte order nor the alignment of p matters.
static uint32_t GetU32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint16_t GetU16(const uint8_t* p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

static void PutU32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

static void PutU16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void EncodeMovieHeader(const MovieHeader& header, uint8_t out[MOVIE_HEADER_SIZE]) {
    // Clearing first leaves bytes 36 to 39 zero, which DecodeMovieHeader insists on.
    memset(out, 0, MOVIE_HEADER_SIZE);
    memcpy(out, movieMagic, 4);
    PutU32(out + 4, MOVIE_VERSION);
    PutU32(out + 8, header.width);
    PutU32(out + 12, header.height);
    PutU32(out + 16, header.frameCount);
    PutU32(out + 20, header.rateNum);
    PutU32(out + 24, header.rateDiv);
    PutU32(out + 28, header.audioRate);
    PutU16(out + 32, header.audioBits);
    PutU16(out + 34, header.audioChannels);
}

// 16-bit stereo gives 16 / 8 * 2 = 4. A movie without sound gives 0, so test audioRate before
// dividing by the result.
uint32_t AudioBlockAlign(const MovieHeader& header) {
    return header.audioBits / 8 * header.audioChannels;
}

static bool HeaderWithinLimits(const MovieHeader& h) {
    if (h.width == 0 || h.height == 0 || h.width > MOVIE_MAX_SIDE || h.height > MOVIE_MAX_SIDE) return false;
    // Both sides can pass their own limit and still fail here: 8192 x 8192 is 67108864 pixels
    // against 16777216 allowed.
    if ((uint64_t)h.width * h.height > MOVIE_MAX_PIXELS) return false;
    if (h.frameCount == 0 || h.frameCount > MOVIE_MAX_FRAMES) return false;
    if (h.rateNum == 0 || h.rateDiv == 0) return false;
    // Without a rate, the other audio fields must be zero too.
    if (h.audioRate == 0) return h.audioBits == 0 && h.audioChannels == 0;
    if (h.audioRate > MOVIE_MAX_AUDIO_RATE) return false;
    if (h.audioBits != 8 && h.audioBits != 16) return false;
    return h.audioChannels == 1 || h.audioChannels == 2;
}

// The fields are filled before the limits are tested, so after false h may hold refused values.
bool DecodeMovieHeader(const uint8_t in[MOVIE_HEADER_SIZE], MovieHeader& h) {
    if (memcmp(in, movieMagic, 4) != 0 || GetU32(in + 4) != MOVIE_VERSION) return false;
    for (uint32_t i = 36; i < MOVIE_HEADER_SIZE; i++)
        if (in[i] != 0) return false;
    h.width = GetU32(in + 8);
    h.height = GetU32(in + 12);
    h.frameCount = GetU32(in + 16);
    h.rateNum = GetU32(in + 20);
    h.rateDiv = GetU32(in + 24);
    h.audioRate = GetU32(in + 28);
    h.audioBits = GetU16(in + 32);
    h.audioChannels = GetU16(in + 34);
    return HeaderWithinLimits(h);
}

// Reads the audio table (one 32-bit count per frame) in pieces and turns it into running starts.
static bool ReadAudioTable(const ByteSource& source, uint64_t tableOffset, MovieLayout& layout) {
    const MovieHeader& h = layout.header;
    uint32_t align = AudioBlockAlign(h);
    // The header check caps frameCount at 1000000, so this asks for at most 8000008 bytes. The
    // extra entry holds the total.
    uint64_t* starts = (uint64_t*)malloc(((size_t)h.frameCount + 1) * sizeof(uint64_t));
    if (!starts) return false;
    uint8_t piece[4096];
    uint64_t total = 0;
    uint32_t most = 0;
    uint32_t index = 0;
    while (index < h.frameCount) {
        uint32_t count = h.frameCount - index;
        // A piece holds 1024 counts, so 2500 frames are read as 1024, 1024 and 452.
        if (count > sizeof(piece) / 4) count = sizeof(piece) / 4;
        if (!source.readAt(source.context, tableOffset + (uint64_t)index * 4, piece, count * 4)) {
            free(starts);
            return false;
        }
        for (uint32_t i = 0; i < count; i++) {
            uint32_t bytes = GetU32(piece + i * 4);
            // align cannot be 0 here: the caller comes only with a nonzero audioRate, for which
            // the header check demands valid bits and channels.
            if (bytes > MOVIE_MAX_FRAME_AUDIO || bytes % align != 0) {
                free(starts);
                return false;
            }
            // Counts of 4, 8 and 4 become starts 0, 4, 12 and a final 16, so a frame's size is the
            // difference of two neighbours.
            starts[index + i] = total;
            total += bytes;
            if (bytes > most) most = bytes;
        }
        index += count;
    }
    starts[h.frameCount] = total;
    layout.audioStart = starts;
    layout.maxAudioBytes = most;
    return true;
}

bool ReadMovieLayout(const ByteSource& source, MovieLayout& layout) {
    // Cleared before anything can fail, so audioStart is null on the early returns and
    // ReleaseMovieLayout does no harm after them.
    memset(&layout, 0, sizeof(layout));
    uint8_t raw[MOVIE_HEADER_SIZE];
    if (source.size < MOVIE_HEADER_SIZE || !source.readAt(source.context, 0, raw, sizeof(raw))) return false;
    MovieHeader h;
    if (!DecodeMovieHeader(raw, h)) return false;
    // At most 16777216 * 3 = 50331648, so the later cast to 32 bits loses nothing; the total over
    // all frames needs the 64 bits.
    uint64_t frameBytes = (uint64_t)h.width * h.height * 3;
    uint64_t video = frameBytes * h.frameCount;
    uint64_t table = h.audioRate ? (uint64_t)h.frameCount * 4 : 0;
    uint64_t body = source.size - MOVIE_HEADER_SIZE;
    // The order matters: body - video is computed only once video is known not to exceed body, so
    // it cannot wrap.
    if (video > body || table > body - video) return false;
    layout.header = h;
    layout.frameBytes = (uint32_t)frameBytes;
    // Without sound the pixels must fill the body exactly; trailing bytes are refused.
    if (!h.audioRate) return video == body;
    uint64_t audioRoom = body - video - table;
    if (!ReadAudioTable(source, source.size - table, layout)) return false;
    // The frames' audio must fill exactly the room between the pixels and the table.
    if (layout.audioStart[h.frameCount] != audioRoom) {
        ReleaseMovieLayout(layout);
        return false;
    }
    return true;
}

void ReleaseMovieLayout(MovieLayout& layout) {
    free(layout.audioStart);
    layout.audioStart = nullptr;
}

FrameLocation LocateFrame(const MovieLayout& layout, uint32_t index) {
    FrameLocation at;
    uint64_t audioBefore = layout.audioStart ? layout.audioStart[index] : 0;
    // With 12-byte frames and audio counts 4 and 8, frame 2 starts at 40 + 24 + 12 = 76.
    at.offset = MOVIE_HEADER_SIZE + (uint64_t)index * layout.frameBytes + audioBefore;
    at.videoBytes = layout.frameBytes;
    at.audioBytes =
        layout.audioStart ? (uint32_t)(layout.audioStart[index + 1] - layout.audioStart[index]) : 0;
    return at;
}

bool SeekFile64(FILE* file, uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, (__int64)offset, SEEK_SET) == 0;
#else
    return fseeko(file, (off_t)offset, SEEK_SET) == 0;
#endif
}

// Seeks before each read, so reads may come in any order, but the stream's position moves with
// them.
static bool ReadFileAt(void* context, uint64_t offset, void* dest, size_t count) {
    FILE* file = (FILE*)context;
    return SeekFile64(file, offset) && fread(dest, 1, count, file) == count;
}

bool FileByteSource(FILE* file, ByteSource& source) {
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0) return false;
    __int64 end = _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    off_t end = ftello(file);
#endif
    if (end < 0) return false;
    source.context = file;
    source.size = (uint64_t)end;
    source.readAt = ReadFileAt;
    return true;
}

static bool ReadMemoryAt(void* context, uint64_t offset, void* dest, size_t count) {
    MemoryBytes* bytes = (MemoryBytes*)context;
    // Written as a subtraction because offset + count could wrap around.
    if (offset > bytes->size || count > bytes->size - offset) return false;
    memcpy(dest, bytes->data + offset, count);
    return true;
}

ByteSource MemoryByteSource(MemoryBytes& bytes) {
    ByteSource source;
    // The source points at the caller's MemoryBytes itself, so that struct must stay alive as well
    // as the data.
    source.context = &bytes;
    source.size = bytes.size;
    source.readAt = ReadMemoryAt;
    return source;
}
