// An AVI file judged from its own bytes, and the cut-back of a damaged one, over files built
// here in the layout the AVI file interface writes.
#include <gtest/gtest.h>

#include <string.h>
#include <vector>
#include "AviFileCheck.h"

namespace {

// Files are assembled from the inside out in these: a chunk's data is finished first, then
// wrapped, so a size is known by the time it is written and needs no patching afterwards.
typedef std::vector<uint8_t> Bytes;

// Appends the low byte first, as RIFF stores numbers: 0x810 becomes 10 08 00 00. Zeros are passed
// as 0u because a plain 0 converts equally well to a null pointer, which makes the call ambiguous
// with the overload below.
void Put(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Copies exactly four characters and no terminator, so the code must have at least four; short
// ones are filled with a space, as in "AVI ".
void Put(Bytes& b, const char* code) {
    b.insert(b.end(), code, code + 4);
}
// Reads what Put wrote, without a bounds check: at + 3 must lie inside the bytes. The top byte is
// widened to unsigned before its shift, since a value of 0x80 or more shifted by 24 would not fit
// the int it is promoted to.
uint32_t Get(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// Overwrites four bytes in place and never grows the vector, so the offsets kept in Built stay
// valid after it.
void Set(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// The size field holds the data's own length, while an odd length gets one more zero byte that it
// does not count. 47 bytes of data are written with size 47 and take 8 + 47 + 1 = 56 bytes.
void Chunk(Bytes& b, const char* id, const Bytes& data) {
    Put(b, id);
    Put(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1) b.push_back(0);
}
// Gives only the list's type and contents. The caller passes the result to Chunk as "LIST", whose
// size then counts the four type bytes too.
Bytes List(const char* type, const Bytes& data) {
    Bytes b;
    Put(b, type);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

struct Movie {
    uint32_t frames = 3;
    // A row is 4 * 3 = 12 bytes, already a multiple of four, and there are 4 rows. The builder
    // does not tie this to the picture size, so a test may set 47 to get an odd chunk.
    uint32_t videoBytes = 48; // 4x4 pixels, 24-bit
    uint32_t audioBytes = 0;  // a frame's sound; 0: no audio stream
    uint32_t compression = 0;
};

// Where the builder put things, for the tests that damage them.
struct Built {
    Bytes bytes;
    // Offsets from the start of the file: the "LIST" id of the movi list, the "idx1" id, and the
    // first byte after the RIFF chunk, where the trailing zeros begin.
    size_t moviAt, indexAt, riffEnd;
    std::vector<size_t> chunkEnds; // end of each frame's last chunk, padding included
};

// Writes 14 words of strh, 56 bytes, with the length as word 8, so at byte 32 of the data. Tests
// that damage or read a stream length count on that offset.
Bytes StreamList(const char* type, uint32_t length, uint32_t sampleSize, const Bytes& format) {
    Bytes strh;
    Put(strh, type);
    Put(strh, 0u);
    for (int i = 0; i < 6; i++)
        Put(strh, i == 2 ? 1u : i == 3 ? 25u : 0u); // flags, priority, initial, scale, rate, start
    Put(strh, length);
    Put(strh, 0u); // suggested buffer
    Put(strh, 0u); // quality
    Put(strh, sampleSize);
    Put(strh, 0u);
    Put(strh, 0u);
    Bytes strl;
    Chunk(strl, "strh", strh);
    Chunk(strl, "strf", format);
    return List("strl", strl);
}

// The interface's layout: headers, JUNK up to 2048, movi with video then sound per frame, idx1
// with every video entry and then every sound entry, and 20 zero bytes after the RIFF chunk.
Built Build(const Movie& m) {
    const bool audio = m.audioBytes > 0;
    Bytes hdrl;
    Bytes avih;
    // Word 3 holds the flags, among them 0x10 for a file with an index; word 4 the frame count, at
    // byte 16 of the data; word 6 the number of streams.
    for (int i = 0; i < 14; i++)
        Put(avih, i == 3 ? 0x810u : i == 4 ? m.frames : i == 6 ? (audio ? 2u : 1u) : 0u);
    Chunk(hdrl, "avih", avih);
    Bytes bih;
    Put(bih, 40u);
    Put(bih, 4u);
    Put(bih, 4u);
    // Two 16-bit fields in one word: the low half is 1 plane, the high half 0x18 = 24 bits per
    // pixel.
    Put(bih, 0x00180001u);
    Put(bih, m.compression);
    Put(bih, m.videoBytes);
    for (int i = 0; i < 4; i++)
        Put(bih, 0u);
    Chunk(hdrl, "LIST", StreamList("vids", m.frames, 0, bih));
    if (audio) {
        Bytes wfx = {1, 0, 2, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 1, 0, 4, 0, 16, 0, 18, 0};
        // The length is in samples of 4 bytes and rounds down: 5 frames of 7 bytes give 35 / 4 =
        // 8.
        Chunk(hdrl, "LIST", StreamList("auds", m.frames * m.audioBytes / 4, 4, wfx));
    }
    Built built;
    Bytes body;
    Chunk(body, "LIST", List("hdrl", hdrl));
    // The 12 bytes are the RIFF id, size and type, which are put in front of the body only at the
    // end. Each offset taken from body has to add them.
    const size_t junkAt = 12 + body.size();
    // Leaves room for this chunk's own 8-byte header and the 12 bytes that open the movi list, so
    // the first frame's chunk starts at exactly 2048. Without sound junkAt is 212 and the filler
    // 1816 bytes.
    Chunk(body, "JUNK", Bytes(2048 - junkAt - 8 - 12, 0));
    built.moviAt = 12 + body.size();
    Bytes movi;
    std::vector<uint32_t> videoAt, audioAt;
    for (uint32_t f = 0; f < m.frames; f++) {
        // Index offsets count from the list's "movi" type, not from the start of the file, so the
        // first chunk is at 4. With 48 video and 100 sound bytes, the first sound chunk is at 4 +
        // 56 = 60.
        videoAt.push_back(4 + static_cast<uint32_t>(movi.size()));
        Chunk(movi, "00db", Bytes(m.videoBytes, static_cast<uint8_t>(0x10 + f)));
        if (audio) {
            audioAt.push_back(4 + static_cast<uint32_t>(movi.size()));
            Chunk(movi, "01wb", Bytes(m.audioBytes, static_cast<uint8_t>(0x80 + f)));
        }
        built.chunkEnds.push_back(built.moviAt + 12 + movi.size());
    }
    Chunk(body, "LIST", List("movi", movi));
    built.indexAt = 12 + body.size();
    Bytes idx1;
    for (uint32_t f = 0; f < m.frames; f++) {
        Put(idx1, "00db");
        Put(idx1, 0x10u);
        Put(idx1, videoAt[f]);
        Put(idx1, m.videoBytes);
    }
    for (uint32_t f = 0; f < audioAt.size(); f++) {
        Put(idx1, "01wb");
        Put(idx1, 0x10u);
        Put(idx1, audioAt[f]);
        Put(idx1, m.audioBytes);
    }
    Chunk(body, "idx1", idx1);
    Put(built.bytes, "RIFF");
    // Counts the "AVI " type and the body but neither the 8 bytes before them nor the zeros added
    // below, so riffEnd is this value plus 8.
    Put(built.bytes, static_cast<uint32_t>(4 + body.size()));
    Put(built.bytes, "AVI ");
    built.bytes.insert(built.bytes.end(), body.begin(), body.end());
    built.riffEnd = built.bytes.size();
    built.bytes.insert(built.bytes.end(), 20, 0);
    return built;
}

AviFileFacts Check(const Bytes& b) {
    AviMemoryBytes file(b.data(), b.size());
    return CheckAviFile(file);
}

// The plan carried out on a copy of the bytes.
Bytes CutBack(const Bytes& b, uint32_t maxFrames, AviCutBack* plan) {
    AviMemoryBytes file(b.data(), b.size());
    if (!PlanAviCutBack(file, maxFrames, plan)) return Bytes();
    Bytes out(b.begin(), b.begin() + plan->end);
    out.insert(out.end(), plan->index.begin(), plan->index.end());
    for (const AviCutBack::Word& w : plan->words)
        Set(out, static_cast<size_t>(w.offset), w.value);
    return out;
}

} // namespace

TEST(CheckAviFile, WholeFilesAsTheInterfaceWritesThem) {
    struct Case {
        // The rows take in a file without frames, whose idx1 chunk is empty but present, and odd
        // sizes for both streams, where 5 sounds of 7 bytes must count as 35, without their
        // padding.
        uint32_t frames, videoBytes, audioBytes;
    } cases[] = {{3, 48, 0}, {3, 48, 11760}, {0, 48, 0}, {5, 47, 7}, {1, 48, 4}};
    for (const Case& c : cases) {
        Movie m;
        m.frames = c.frames;
        m.videoBytes = c.videoBytes;
        m.audioBytes = c.audioBytes;
        const AviFileFacts facts = Check(Build(m).bytes);
        EXPECT_TRUE(facts.whole) << c.frames << " frames of " << c.videoBytes << " + " << c.audioBytes;
        EXPECT_EQ(facts.videoFrames, c.frames);
        EXPECT_EQ(facts.indexEntries, c.frames * (c.audioBytes ? 2 : 1));
        EXPECT_EQ(facts.audioBytes, static_cast<uint64_t>(c.frames) * c.audioBytes);
    }
}

TEST(CheckAviFile, DamagedFilesAreNotWhole) {
    Movie m;
    m.audioBytes = 100;
    const Built good = Build(m);
    struct Case {
        const char* what;
        // Each damage gets the layout along with the bytes, so it can aim at a field: indexAt + 8
        // is the first index entry, entries are 16 bytes, and an entry's offset is at its byte 8.
        void (*damage)(Built& b);
    } cases[] = {
        {"cut inside the index (RIFF size past the end)",
         [](Built& b) { b.bytes.resize(b.indexAt + 8 + 40); }},
        {"cut at the end of the RIFF chunk, one byte short", [](Built& b) { b.bytes.resize(b.riffEnd - 1); }},
        {"a byte other than zero after the RIFF chunk", [](Built& b) { b.bytes.back() = 1; }},
        {"more than the interface's padding after it",
         [](Built& b) { b.bytes.insert(b.bytes.end(), AviTrailingZeros, 0); }},
        {"no index: the file ends with the movi list",
         [](Built& b) {
             b.bytes.resize(b.indexAt);
             // The RIFF size is made to match the shorter file, so that the missing index is the
             // only thing left to object to.
             Set(b.bytes, 4, static_cast<uint32_t>(b.indexAt - 8));
         }},
        {"an index entry past the movi list",
         [](Built& b) { Set(b.bytes, b.indexAt + 8 + 16 + 8, 0x100000); }},
        {"an index entry of no stream of the file", [](Built& b) { b.bytes[b.indexAt + 8 + 1] = '7'; }},
        {"an index entry not where its chunk is",
         [](Built& b) { Set(b.bytes, b.indexAt + 8 + 16 * 5 + 8, Get(b.bytes, b.indexAt + 8 + 8)); }},
        {"a movi list larger than the RIFF chunk", [](Built& b) { Set(b.bytes, b.moviAt + 4, 0x7FFFFFFF); }},
        {"a video length in the header other than the index's",
         [](Built& b) { Set(b.bytes, 12 + 12 + 64 + 12 + 8 + 32, 4); }},
        {"a header of zeros", [](Built& b) { memset(b.bytes.data(), 0, 2048); }},
        {"an empty file", [](Built& b) { b.bytes.clear(); }},
    };
    // The undamaged file has to pass first; otherwise every case below would succeed for a reason
    // unrelated to its damage.
    ASSERT_TRUE(Check(good.bytes).whole);
    // Guards the sum used for the video length: 12 for RIFF, 12 for the hdrl list, 64 for avih, 12
    // for the strl list and 8 for the strh header make 108.
    ASSERT_EQ(Get(good.bytes, 12 + 12 + 64 + 12 + 8), 0x73646976u) << "the video strh where the case expects";
    for (const Case& c : cases) {
        Built damaged = good;
        c.damage(damaged);
        EXPECT_FALSE(Check(damaged.bytes).whole) << c.what;
    }
}

TEST(CheckAviFile, AnIndexShortOfAChunkCountsOneEntryLess) {
    // The video length still agrees; the caller compares the entries with the chunks it wrote.
    Movie m;
    m.audioBytes = 100;
    Built b = Build(m);
    // Removes the last 16 bytes of the RIFF chunk, the third sound's entry. The idx1 and RIFF
    // sizes both shrink by 16, so the file stays consistent and 5 of 6 entries remain.
    b.bytes.erase(b.bytes.begin() + b.riffEnd - 16, b.bytes.begin() + b.riffEnd);
    Set(b.bytes, b.indexAt + 4, Get(b.bytes, b.indexAt + 4) - 16);
    Set(b.bytes, 4, Get(b.bytes, 4) - 16);
    const AviFileFacts facts = Check(b.bytes);
    EXPECT_TRUE(facts.whole);
    EXPECT_EQ(facts.indexEntries, 5u);
}

TEST(PlanAviCutBack, KeepsTheWholeFramesOfACutFile) {
    // A file cut where a full disk stops it: chunks of the movi list up to some byte, the
    // closing's header sizes counting everything, no index.
    struct Case {
        const char* what;
        uint32_t audioBytes;
        // Frames count from 0 here, so 1 means that two frames are complete before the extra bytes
        // begin.
        int endFrame;  // the cut lies after this frame's last chunk (-1: none) ...
        int extra;     // ... plus this many bytes of the next chunks
        // A frame counts only when its video, its sound if the file has any, and the padding are
        // all there. With extra = 8 + 48 the third video is complete: a silent file keeps 3
        // frames, one with sound keeps 2.
        uint32_t kept; // frames kept
    } cases[] = {
        {"inside a video chunk, with sound", 100, 1, 30, 2},
        {"after a video chunk whose sound is missing", 100, 1, 8 + 48, 2},
        {"inside a sound chunk", 100, 1, 8 + 48 + 8 + 50, 2},
        {"right after a sound chunk", 100, 1, 0, 2},
        {"after the last sound chunk", 100, 3, 0, 4},
        {"inside the first chunk", 100, -1, 20, 0},
        {"inside a video chunk, no sound", 0, 1, 30, 2},
        {"right after a video chunk, no sound", 0, 1, 8 + 48, 3},
        {"inside a chunk header", 0, 2, 5, 3},
        {"odd-sized sound without its padding byte", 7, 1, 8 + 48 + 8 + 7, 2},
    };
    for (const Case& c : cases) {
        Movie m;
        m.frames = 4;
        m.audioBytes = c.audioBytes;
        const Built full = Build(m);
        // With no frame before the cut, counting starts at the first chunk, just past the movi
        // list's 12-byte opening.
        const size_t cut = (c.endFrame < 0 ? full.moviAt + 12 : full.chunkEnds[c.endFrame]) + c.extra;
        Bytes damaged(full.bytes.begin(), full.bytes.begin() + cut);
        ASSERT_FALSE(Check(damaged).whole) << c.what;
        AviCutBack plan;
        const Bytes mended = CutBack(damaged, 0xFFFFFFFF, &plan);
        ASSERT_FALSE(mended.empty()) << c.what;
        EXPECT_EQ(plan.videoFrames, c.kept) << c.what;
        const AviFileFacts facts = Check(mended);
        EXPECT_TRUE(facts.whole) << c.what;
        EXPECT_EQ(facts.videoFrames, c.kept) << c.what;
        EXPECT_EQ(facts.audioBytes, static_cast<uint64_t>(c.kept) * c.audioBytes) << c.what;
        EXPECT_EQ(facts.indexEntries, c.kept * (c.audioBytes ? 2 : 1)) << c.what;
        // The frames kept are the file's own bytes, unmoved.
        const size_t end = c.kept ? full.chunkEnds[c.kept - 1] : full.moviAt + 12;
        EXPECT_EQ(plan.end, end) << c.what;
        EXPECT_TRUE(std::equal(mended.begin() + 2048, mended.begin() + end, full.bytes.begin() + 2048))
            << c.what;
        // The headers say what the file holds.
        EXPECT_EQ(Get(mended, 12 + 12 + 8 + 16), c.kept) << c.what << ": avih's frame count";
        EXPECT_EQ(Get(mended, 12 + 12 + 8 + 12) & 0x10, 0x10u) << c.what << ": avih says there is an index";
        if (c.audioBytes) {
            // Steps on from the video strh data at 108: its 56 bytes, the strf header and 40-byte
            // format, then the next strl list's 12 bytes and strh header, giving 232.
            const size_t audioStrh = 12 + 12 + 64 + 12 + 8 + 56 + 8 + 40 + 12 + 8;
            ASSERT_EQ(Get(mended, audioStrh), 0x73647561u) << "the sound strh where the case expects";
            EXPECT_EQ(Get(mended, audioStrh + 32), c.kept * c.audioBytes / 4) << c.what << ": sound length";
        }
    }
}

TEST(PlanAviCutBack, AWholeFileStaysAsItIsUpToItsIndex) {
    Movie m;
    m.audioBytes = 100;
    const Built full = Build(m);
    AviCutBack plan;
    const Bytes mended = CutBack(full.bytes, 0xFFFFFFFF, &plan);
    EXPECT_EQ(plan.videoFrames, 3u);
    // Even an intact index is cut off and replaced by the plan's own, so the plan ends where the
    // old index began.
    EXPECT_EQ(plan.end, full.indexAt);
    EXPECT_TRUE(Check(mended).whole);
}

TEST(PlanAviCutBack, FurtherBackOnRequest) {
    Movie m;
    m.frames = 5;
    m.audioBytes = 100;
    const Built full = Build(m);
    // The limit is below the 5 frames present, so it alone decides the cut; 0 must still leave a
    // valid file with no frames.
    for (uint32_t most : {0u, 1u, 4u}) {
        AviCutBack plan;
        const Bytes mended = CutBack(full.bytes, most, &plan);
        EXPECT_EQ(plan.videoFrames, most);
        const AviFileFacts facts = Check(mended);
        EXPECT_TRUE(facts.whole) << most;
        EXPECT_EQ(facts.videoFrames, most);
    }
}

TEST(PlanAviCutBack, KeyFramesOfACompressedStreamAreNotInvented) {
    Movie m;
    // Any value other than 0 marks the frames as compressed, and then a frame may depend on the
    // ones before it.
    m.compression = 0x6c72716c;
    const Built full = Build(m);
    Bytes damaged(full.bytes.begin(), full.bytes.begin() + full.indexAt);
    AviCutBack plan;
    const Bytes mended = CutBack(damaged, 0xFFFFFFFF, &plan);
    ASSERT_EQ(plan.videoFrames, 3u);
    // The plan's index starts with its 8-byte chunk header, and an entry's flags are at byte 4.
    // The first frame is marked as a key frame and the second is not, since the index that could
    // have told was cut away.
    EXPECT_EQ(Get(plan.index, 8 + 4), 0x10u);
    EXPECT_EQ(Get(plan.index, 8 + 16 + 4), 0u);
    EXPECT_TRUE(Check(mended).whole);
}

TEST(PlanAviCutBack, NothingToKeepWithoutHeaders) {
    Movie m;
    Built b = Build(m);
    // Clears everything up to the first frame's chunk. The frames are still there, but nothing
    // says what streams they belong to.
    memset(b.bytes.data(), 0, 2048); // a file whose closing never came
    AviMemoryBytes zeros(b.bytes.data(), b.bytes.size());
    AviCutBack plan;
    EXPECT_FALSE(PlanAviCutBack(zeros, 0xFFFFFFFF, &plan));
    AviMemoryBytes empty(nullptr, 0);
    EXPECT_FALSE(PlanAviCutBack(empty, 0xFFFFFFFF, &plan));
    const Built whole = Build(m);
    // 100 bytes end just after the opening of the video's strl list, before its strh chunk, so no
    // stream is described.
    Bytes headersOnly(whole.bytes.begin(), whole.bytes.begin() + 100);
    AviMemoryBytes cutHeaders(headersOnly.data(), headersOnly.size());
    EXPECT_FALSE(PlanAviCutBack(cutHeaders, 0xFFFFFFFF, &plan));
}
