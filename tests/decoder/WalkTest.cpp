/*
 * Builds movie files in memory, walks their chunks and compares what the walk hands to its sink
 * with what went in. RunWalk is the path nearly all tests take: it reads the header, runs
 * WalkJamChunks and records progress, frames, palettes, result and the read position in a Walk.
 * Small helpers write literal-only frames, raw chunk headers and damaged files, so that each test
 * controls the exact bytes. The last tests turn to the writer itself: that it uses both item
 * kinds, and that its movies come back unchanged.
 */
#include "JamFile.h"
#include "JamWriter.h"
#include "PaletteOrder.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Everything one run leaves behind. When headerOk is false the walk was not started, so result and
// the lists keep their initial state.
struct Walk {
    bool headerOk = false;
    bool ok = false;
    JamWalkResult result;
    std::vector<int> progress;
    std::vector<int> frameIndices;
    std::vector<Bytes> frames;
    std::vector<Bytes> palettes; // blue, green, red, as handed to the sink
    size_t consumed = 0;
};

// Called once per chunk, palettes included, so progress can hold the same number twice.
void OnChunk(void* context, int frameNumber, int) {
    static_cast<Walk*>(context)->progress.push_back(frameNumber);
}

// Copies indices and palette, so that later checks do not depend on buffers that belong to the
// walk.
void OnFrame(void* context, int frameIndex, uint8_t* indices, size_t count, const uint8_t* palette) {
    Walk& w = *static_cast<Walk*>(context);
    w.frameIndices.push_back(frameIndex);
    w.frames.push_back(Bytes(indices, indices + count));
    w.palettes.push_back(Bytes(palette, palette + 768));
}

// The sink points at the local Walk, which is fine because the callbacks run only inside
// WalkJamChunks. The read position is stored on failure too, so tests can tell how far the reading
// went.
Walk RunWalk(const Bytes& file) {
    Walk w;
    JamInput in;
    in.data = file.data();
    in.size = file.size();
    JamFileHeader header;
    w.headerOk = ReadJamFileHeader(in, header);
    if (w.headerOk) {
        JamFrameSink sink;
        sink.context = &w;
        sink.chunkRead = OnChunk;
        sink.frameDecoded = OnFrame;
        w.ok = WalkJamChunks(in, header, sink, w.result);
    }
    w.consumed = in.pos;
    return w;
}

// Values wrap at 256: Ramp(3, 250, 5) gives 250, 255, 4.
Bytes Ramp(size_t n, unsigned start, unsigned step) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(start + i * step);
    return b;
}

// Encodes pixels without copies. The codec puts a four-byte flag word before every 32 items, so
// the payload is longer than its pixels.
Bytes LiteralPayload(const Bytes& pixels) {
    JamItemWriter w;
    for (uint8_t v : pixels)
        w.Literal(v);
    return w.Payload();
}

// With literals only, refMode has no influence on the pixels, so it can be varied freely. The
// decoded size is taken from the pixels and need not match the size in the file header.
void AppendLiteralFrame(Bytes& file, const Bytes& pixels, uint32_t refMode = 1) {
    AppendJamChunk(file, 0, refMode, int32_t(pixels.size()), LiteralPayload(pixels));
}

TEST(JamWalk, AcceptsOnlyTheExactMagic) {
    const struct {
        const char* name;
        Bytes bytes;
        bool accepted;
    } cases[] = {
        {"JAM and zero", {'J', 'A', 'M', 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, true},
        {"JAM and one", {'J', 'A', 'M', 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, false},
        {"lower case", {'j', 'a', 'm', 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, false},
        {"15 bytes", {'J', 'A', 'M', 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunWalk(c.bytes).headerOk, c.accepted) << c.name;
}

// Only the first byte of type decides; a palette chunk is not a frame.
TEST(JamWalk, TellsPaletteChunksFromFrameChunksByTheFirstTypeByte) {
    // 700 pixels need 22 flag words, so the payload has at least 88 + 700 = 788 bytes. That is
    // enough for the 768 of a palette, so the same chunk is valid as either kind.
    const Bytes first = Ramp(700, 1, 3);
    const Bytes second = Ramp(700, 9, 1);
    for (uint32_t type : {0x102u, 0x2u, 0x200u, 0x3u, 0xFFu, 0x0u}) {
        SCOPED_TRACE(type);
        Bytes file;
        AppendJamFileHeader(file, 700, 1, 1);
        AppendJamChunk(file, type, 1, 700, LiteralPayload(first));
        const size_t firstEnd = file.size();
        AppendLiteralFrame(file, second);
        Walk w = RunWalk(file);
        ASSERT_TRUE(w.ok) << w.result.message;
        ASSERT_EQ(w.frames.size(), 1u);
        // 0x102 and 0x2 have 2 as their first stored byte and make a palette, so the frame comes
        // from the second chunk. 0x200 starts with 0: its chunk is the one announced frame, and
        // the walk stops behind it.
        if ((type & 0xFF) == 2) {
            EXPECT_EQ(w.frames[0], second);
            Bytes payload = LiteralPayload(first);
            // As a palette the payload is taken raw, so its first flag word becomes part of the
            // colours.
            EXPECT_EQ(w.palettes[0], Swapped(Bytes(payload.begin(), payload.begin() + 768)));
            EXPECT_EQ(w.consumed, file.size());
        } else {
            EXPECT_EQ(w.frames[0], first);
            EXPECT_EQ(w.consumed, firstEnd);
        }
    }
}

// Frame 1 ends with a copy at offset 0 behind 2081 literals: in self mode it repeats the frame's
// own first bytes, in previous-frame mode it takes frame 0's bytes from 1057 on.
TEST(JamWalk, PicksTheCopyModeByTheFirstRefModeByte) {
    const Bytes frame0 = Ramp(2200, 0, 1);
    const Bytes literals = Ramp(2081, 100, 7);
    // 0x101 and 0x1 begin with byte 1 and select self mode; 0x100 begins with 0 and selects the
    // previous frame, like the others.
    for (uint32_t refMode : {0x101u, 0x1u, 0x0u, 0x2u, 0xFFu, 0x100u}) {
        SCOPED_TRACE(refMode);
        JamItemWriter w;
        for (uint8_t v : literals)
            w.Literal(v);
        w.Copy(34, 0);
        // The copy ends at 2081 + 34 = 2115; these 85 literals fill the frame up to 2200.
        for (int i = 0; i < 2200 - 2115; ++i)
            w.Literal(0x55);
        Bytes file;
        AppendJamFileHeader(file, 2200, 1, 2);
        AppendLiteralFrame(file, frame0);
        AppendJamChunk(file, 0, refMode, 2200, w.Payload());
        Walk walk = RunWalk(file);
        ASSERT_TRUE(walk.ok) << walk.result.message;
        ASSERT_EQ(walk.frames.size(), 2u);
        // The two sources differ from the first byte on: literals[0] is 100, while frame0[1057] is
        // 1057 mod 256 = 33. Picking the wrong mode therefore cannot pass.
        const Bytes& source = (refMode & 0xFF) == 1 ? literals : frame0;
        const size_t from = (refMode & 0xFF) == 1 ? 0 : 1057;
        EXPECT_TRUE(
            std::equal(walk.frames[1].begin() + 2081, walk.frames[1].begin() + 2115, source.begin() + from));
    }
}

TEST(JamWalk, AppliesEachPaletteToTheFramesBehindItAndReadsNothingAfterTheLastFrame) {
    uint8_t one[768], two[768];
    MakeScenePalette(1, one);
    MakeScenePalette(2, two);
    Bytes file;
    AppendJamFileHeader(file, 4, 2, 4);
    AppendLiteralFrame(file, Ramp(8, 0, 1));
    // Longer than a palette needs: the tail is skipped and the next chunk starts behind it.
    Bytes longPalette(one, one + 768);
    longPalette.insert(longPalette.end(), 32, 0xAB);
    AppendJamChunk(file, 2, 0, 0, longPalette);
    AppendLiteralFrame(file, Ramp(8, 10, 1));
    AppendLiteralFrame(file, Ramp(8, 20, 1), 0);
    AppendJamPaletteChunk(file, two);
    AppendLiteralFrame(file, Ramp(8, 30, 1));
    const size_t lastFrameEnd = file.size();
    AppendJamPaletteChunk(file, one);
    file.insert(file.end(), {1, 2, 3}); // damage that must stay unread

    Walk w = RunWalk(file);
    ASSERT_TRUE(w.ok) << w.result.message;
    EXPECT_EQ(w.consumed, lastFrameEnd);
    // The number is that of the frame being worked towards: a palette chunk shows the same number
    // as the frame behind it. The six chunks are frame, palette, frame, frame, palette, frame.
    EXPECT_EQ(w.progress, (std::vector<int>{1, 2, 2, 3, 4, 4}));
    EXPECT_EQ(w.frameIndices, (std::vector<int>{0, 1, 2, 3}));
    ASSERT_EQ(w.palettes.size(), 4u);
    // Before the first palette chunk all colours are zero. Frames 1 and 2 share the first palette,
    // since it stays in force until the next one.
    EXPECT_EQ(w.palettes[0], Bytes(768, 0));
    EXPECT_EQ(w.palettes[1], Swapped(Bytes(one, one + 768)));
    EXPECT_EQ(w.palettes[2], Swapped(Bytes(one, one + 768)));
    EXPECT_EQ(w.palettes[3], Swapped(Bytes(two, two + 768)));
    EXPECT_EQ(w.frames[3], Ramp(8, 30, 1));
}

// A count of zero or below is a successful walk that reads only the file header, although a good
// frame follows it.
TEST(JamWalk, ReadsNoChunkWhenNoFrameIsAnnounced) {
    for (int32_t frameCount : {0, -1, INT32_MIN}) {
        SCOPED_TRACE(frameCount);
        Bytes file;
        // No frame needed, so even a senseless size is no error.
        AppendJamFileHeader(file, -5, 0, frameCount);
        AppendLiteralFrame(file, Ramp(8, 0, 1));
        Walk w = RunWalk(file);
        EXPECT_TRUE(w.ok);
        EXPECT_TRUE(w.progress.empty());
        EXPECT_TRUE(w.frames.empty());
        EXPECT_EQ(w.consumed, JamHeaderSize);
    }
}

// Writes the four fields as given, low byte first, without checking them. chunkSize counts these
// 16 bytes too, so a payload of 6 needs 16 + 6.
Bytes ChunkHeader(uint32_t type, uint32_t refMode, uint32_t chunkSize, int32_t decodedSize) {
    Bytes b;
    for (uint32_t v : {type, refMode, chunkSize, uint32_t(decodedSize)})
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    return b;
}

// A header, then goodFrames valid frames, then the tail as it is. Width and height may be
// senseless only when goodFrames is 0, because the pixel count of a good frame is computed from
// them.
Bytes FileWith(int32_t width, int32_t height, int32_t frameCount, int goodFrames, const Bytes& tail) {
    Bytes file;
    AppendJamFileHeader(file, width, height, frameCount);
    for (int i = 0; i < goodFrames; ++i)
        AppendLiteralFrame(file, Ramp(size_t(width) * height, unsigned(i), 1));
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(JamWalk, StopsWithAMessageOnDamagedFiles) {
    JamItemWriter outside;
    outside.Copy(3, 0); // 1024 before the first pixel
    // Frames before the damage must still be delivered, so framesDecoded equals the number of good
    // frames in the file. Messages about the chunk size count its header, the palette message only
    // the payload: 16 + 767 is reported as 767 bytes.
    const struct {
        const char* name;
        Bytes file;
        const char* message;
        int framesDecoded;
    } cases[] = {
        {"fewer frames than announced", FileWith(4, 2, 3, 2, {}), "file ends after 2 of 3 frames!", 2},
        {"chunk header cut short", FileWith(4, 2, 3, 2, Bytes(10, 0)), "file ends inside a chunk header!", 2},
        {"payload cut short", FileWith(4, 2, 3, 1, Cat(ChunkHeader(0, 1, 116, 8), Bytes(50, 0xFF))),
         "file ends inside a chunk (116 bytes expected)!", 1},
        {"chunk size beyond any file",
         FileWith(4, 2, 1, 0, Cat(ChunkHeader(0, 1, 0xFFFFFFFF, 8), Bytes(10, 0))),
         "file ends inside a chunk (4294967295 bytes expected)!", 0},
        {"chunk size 0", FileWith(4, 2, 2, 1, Cat(ChunkHeader(0, 1, 0, 8), Bytes(40, 0))),
         "bad chunk size 0!", 1},
        {"chunk size 15", FileWith(4, 2, 2, 1, Cat(ChunkHeader(2, 1, 15, 8), Bytes(40, 0))),
         "bad chunk size 15!", 1},
        {"short palette", FileWith(4, 2, 1, 0, Cat(ChunkHeader(2, 0, 16 + 767, 0), Bytes(767, 0))),
         "palette chunk too short (767 bytes)!", 0},
        {"empty frame payload", FileWith(4, 2, 1, 0, ChunkHeader(0, 1, 16, 8)),
         "frame 1: compressed data ends early!", 0},
        {"decoded size 0", FileWith(4, 2, 1, 0, Cat(ChunkHeader(0, 1, 16 + 6, 0), Bytes(6, 0xFF))),
         "frame 1 has a bad decoded size (0)!", 0},
        {"negative decoded size", FileWith(4, 2, 2, 1, Cat(ChunkHeader(0, 1, 16 + 6, -5), Bytes(6, 0xFF))),
         "frame 2 has a bad decoded size (-5)!", 1},
        {"decoded size no payload can hold",
         FileWith(4, 2, 1, 0, Cat(ChunkHeader(0, 1, 16 + 6, INT32_MAX), {0, 0, 0, 0, 0, 0xFC})),
         "frame 1: compressed data ends early!", 0},
        {"copy outside its source",
         FileWith(4, 2, 3, 1,
                  Cat(ChunkHeader(0, 0, uint32_t(16 + outside.Payload().size()), 3), outside.Payload())),
         "frame 2: a copy reaches outside its source!", 1},
        {"zero width", FileWith(0, 2, 1, 0, {}), "bad frame size 0x2!", 0},
        {"negative height", FileWith(4, -1, 1, 0, {}), "bad frame size 4x-1!", 0},
        {"pixel count beyond 32 bits", FileWith(65536, 65536, 1, 0, {}), "bad frame size 65536x65536!", 0},
        {"pixel count beyond signed 32 bits", FileWith(46341, 46341, 1, 0, {}), "bad frame size 46341x46341!",
         0},
    };
    // The two large sizes probe overflow: 65536 x 65536 is 2^32, which is 0 in 32 bits, and 46341
    // x 46341 is 2147488281, just above INT32_MAX. The damage is in the size or the chunks, so the
    // header itself has to be accepted each time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Walk w = RunWalk(c.file);
        ASSERT_TRUE(w.headerOk);
        EXPECT_FALSE(w.ok);
        EXPECT_STREQ(w.result.message, c.message);
        EXPECT_EQ(w.result.framesDecoded, c.framesDecoded);
        // The sink must have been called for exactly the frames counted, and not for the damaged
        // one.
        EXPECT_EQ(int(w.frames.size()), c.framesDecoded);
    }
}

// Payloads beyond the first read step are read in growing steps, and still found cut short.
TEST(JamWalk, ReadsPayloadsLargerThanOneReadStep) {
    // The codec needs 46875 flag words for 1500000 literals, so the payload has at least 1687500
    // bytes.
    const Bytes pixels = Ramp(1500 * 1000, 5, 3);
    Bytes file;
    AppendJamFileHeader(file, 1500, 1000, 1);
    AppendLiteralFrame(file, pixels);
    Walk whole = RunWalk(file);
    ASSERT_TRUE(whole.ok) << whole.result.message;
    EXPECT_EQ(whole.frames.at(0), pixels);

    // The cut falls inside the payload, far behind its start, so the missing bytes show only after
    // much of it has been read.
    file.resize(file.size() - 300000);
    Walk cut = RunWalk(file);
    EXPECT_FALSE(cut.ok);
    EXPECT_TRUE(cut.frames.empty());
    // Compared up to the bracket, because the number behind it depends on how the writer encodes
    // the frame.
    EXPECT_EQ(std::string(cut.result.message).substr(0, 26), "file ends inside a chunk (");
}

// A frame shorter than pixelCount hands on only its own bytes: the bytes its last copy wrote
// past decodedSize must not reach the previous frame.
TEST(JamWalk, KeepsOnlyDecodedFrameBytesAsThePreviousFrame) {
    const Bytes frame0 = Ramp(100, 0, 1);
    JamItemWriter shortFrame;
    for (int i = 0; i < 49; ++i)
        shortFrame.Literal(0xC0);
    // The copy starts at pixel 49 of a 50-byte frame, so only its first byte, frame 0's 59,
    // belongs to the frame. The 33 bytes for 50..82 are overrun.
    shortFrame.Copy(34, 1024 + 10); // writes frame 0's 59..92 into 49..82
    // Offset 1024 means the same position in the previous frame, so these copies of 34 + 34 + 32 =
    // 100 bytes make the previous frame visible as frame 2.
    JamItemWriter whole;
    whole.Copy(34, 1024);
    whole.Copy(34, 1024);
    whole.Copy(32, 1024);

    Bytes file;
    AppendJamFileHeader(file, 10, 10, 3);
    AppendLiteralFrame(file, frame0);
    AppendJamChunk(file, 0, 0, 50, shortFrame.Payload());
    AppendJamChunk(file, 0, 0, 100, whole.Payload());
    Walk w = RunWalk(file);
    ASSERT_TRUE(w.ok) << w.result.message;
    ASSERT_EQ(w.frames.size(), 3u);
    EXPECT_EQ(w.frames[1].size(), 50u);
    Bytes expected = w.frames[1];
    // Behind the 50 decoded bytes frame 0 must show through unchanged. If the overrun were kept,
    // byte 50 would be 60 instead of 50.
    expected.insert(expected.end(), frame0.begin() + 50, frame0.end());
    EXPECT_EQ(w.frames[2], expected);
}

TEST(JamWalk, KeepsCopiesInsidePixelCountWhenAFrameIsLonger) {
    Bytes file;
    AppendJamFileHeader(file, 10, 10, 2);
    // 120 pixels in a 10 x 10 movie are accepted and handed on in full, yet the next frame may
    // copy only from the first 100.
    AppendLiteralFrame(file, Ramp(120, 0, 1));
    JamItemWriter pastEnd;
    for (int i = 0; i < 3; ++i)
        pastEnd.Copy(34, 1024); // the third copy needs 68..101 of 100
    AppendJamChunk(file, 0, 0, 102, pastEnd.Payload());
    Walk w = RunWalk(file);
    // Only the long first frame arrives; the one with the copy past the limit is never handed to
    // the sink.
    ASSERT_EQ(w.frames.size(), 1u);
    EXPECT_EQ(w.frames[0].size(), 120u);
    EXPECT_STREQ(w.result.message, "frame 2: a copy reaches outside its source!");
}

struct ItemCount {
    size_t literals = 0, copies = 0;
};

// Counts the items a payload holds, the simple way.
ItemCount CountItems(const Bytes& payload, size_t decodedSize) {
    ItemCount n;
    size_t in = 0, p = 0;
    while (p < decodedSize && in + 4 <= payload.size()) {
        uint32_t flags =
            payload[in] | payload[in + 1] << 8 | payload[in + 2] << 16 | uint32_t(payload[in + 3]) << 24;
        in += 4;
        for (int k = 0; k < 32 && p < decodedSize; ++k, flags >>= 1) {
            if (flags & 1) {
                ++n.literals;
                ++p;
                ++in;
            } else {
                // The length is in the top five bits of the token's second byte: 0xF8 gives 31 + 3
                // = 34.
                p += (payload[in + 1] >> 3) + 3u;
                ++n.copies;
                in += 2;
            }
        }
    }
    return n;
}

// Shows that the round trips below have something to exercise: in each mode the payload must mix
// literals with copies and stay under half of the 3840 pixels.
TEST(JamWriter, EncodesBothModesWithLiteralsAndCopies) {
    const int width = 96, height = 40;
    Bytes previous(width * height), frame(width * height);
    MakeSceneFrame(width, height, 3, 9, previous.data());
    MakeSceneFrame(width, height, 4, 9, frame.data());
    for (JamCopyMode mode : {JamSelfMode, JamPreviousMode}) {
        SCOPED_TRACE(mode);
        Bytes payload = EncodeJamFrame(frame.data(), frame.size(), mode, previous.data(), previous.size());
        ItemCount n = CountItems(payload, frame.size());
        EXPECT_GT(n.literals, 20u);
        EXPECT_GT(n.copies, 20u);
        EXPECT_LT(payload.size(), frame.size() / 2);
    }
}

// The walk must return each frame and palette the writer reports. The cases cover both copy modes,
// the choice per frame, a size that is no multiple of four, and movies without a palette.
TEST(JamWriter, MoviesRoundTripThroughTheWalk) {
    const struct {
        const char* name;
        JamMovieOptions options;
    } cases[] = {
        {"self mode, palette every 3", {64, 48, 10, JamSelfMode, 3, false, 1}},
        {"previous mode, palette every 4", {64, 48, 10, JamPreviousMode, 4, false, 2}},
        {"smaller mode per frame, odd size", {33, 7, 12, -1, 5, false, 3}},
        {"one large frame", {320, 240, 1, -1, 0, false, 4}},
        {"no palette at all", {50, 30, 3, JamPreviousMode, 0, true, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> frames, palettes;
        Bytes file = MakeJamMovie(c.options, &frames, &palettes);
        Walk w = RunWalk(file);
        ASSERT_TRUE(w.ok) << w.result.message;
        ASSERT_EQ(w.frames.size(), size_t(c.options.frames));
        // The writer puts nothing behind the last frame, so the walk must end exactly at the end
        // of the file.
        EXPECT_EQ(w.consumed, file.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            ASSERT_EQ(w.frames[i], frames[i]) << "frame " << i;
            // palettes has one entry per frame, the colours in force for it, even when several
            // frames share one palette chunk. The entries are red, green, blue, hence the swap.
            ASSERT_EQ(w.palettes[i], Swapped(palettes[i])) << "frame " << i;
        }
    }
}

} // namespace
