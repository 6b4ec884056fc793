/*
 * Checks that the movie container reader gives back what the writer stored and refuses damaged
 * files. Valid movies come from MakeFixtureMovie, which keeps each frame's pixels and PCM beside
 * the finished file bytes, so the ranges found by LocateFrame can be compared with their source.
 * ParseBytes reads from memory, and one test goes through a FILE instead. A layout read
 * successfully has to be released by the test. The last test turns to the writer, which must
 * reject a zero rate divisor and a broken PCM length.
 */
#include "../support/MovieFixtures.h"

#include <gtest/gtest.h>

#include <functional>

// The byte source lives only during this call, yet callers go on using the layout: LocateFrame
// works from the layout alone. On success the caller owes a ReleaseMovieLayout.
static bool ParseBytes(const std::vector<uint8_t>& bytes, MovieLayout& layout) {
    MemoryBytes memory = {bytes.data(), bytes.size()};
    ByteSource source = MemoryByteSource(memory);
    return ReadMovieLayout(source, layout);
}

static std::vector<uint8_t> ReadAt(const std::vector<uint8_t>& bytes, uint64_t offset, size_t count) {
    return std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + count);
}

TEST(MovieContainer, ReadsBackWhatTheWriterWrote) {
    struct Case {
        uint32_t width, height, frames, audioRate, bits, channels;
    } cases[] = {
        {2, 2, 3, 0, 0, 0},
        {5, 3, 4, 8000, 16, 1},
        {3, 1, 7, 22050, 8, 2},
        {1, 1, 1, 44100, 16, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " audio " << c.audioRate);
        FixtureMovie movie =
            MakeFixtureMovie(c.width, c.height, c.frames, 30000, 1001, c.audioRate, c.bits, c.channels);
        MovieLayout layout;
        ASSERT_TRUE(ParseBytes(movie.bytes, layout));
        EXPECT_EQ(c.width, layout.header.width);
        EXPECT_EQ(c.height, layout.header.height);
        EXPECT_EQ(c.frames, layout.header.frameCount);
        EXPECT_EQ(30000u, layout.header.rateNum);
        EXPECT_EQ(1001u, layout.header.rateDiv);
        EXPECT_EQ(c.audioRate, layout.header.audioRate);
        size_t most = 0;
        for (uint32_t i = 0; i < c.frames; i++) {
            // At 30000/1001 a frame lasts about 266.93 samples of 8000 Hz sound, so audio sizes
            // need not be equal from frame to frame. The largest one seen must come back as
            // maxAudioBytes.
            FrameLocation at = LocateFrame(layout, i);
            ASSERT_EQ(movie.frames[i].size(), at.videoBytes);
            ASSERT_EQ(movie.audio[i].size(), at.audioBytes);
            EXPECT_EQ(movie.frames[i], ReadAt(movie.bytes, at.offset, at.videoBytes)) << "frame " << i;
            EXPECT_EQ(movie.audio[i], ReadAt(movie.bytes, at.offset + at.videoBytes, at.audioBytes));
            most = std::max(most, movie.audio[i].size());
        }
        EXPECT_EQ(most, layout.maxAudioBytes);
        ReleaseMovieLayout(layout);
    }
}

TEST(MovieContainer, ReadsFromAFile) {
    FixtureMovie movie = MakeFixtureMovie(4, 2, 3, 25, 1, 8000);
    FILE* file = tmpfile();
    fwrite(movie.bytes.data(), 1, movie.bytes.size(), file);
    ByteSource source;
    ASSERT_TRUE(FileByteSource(file, source));
    EXPECT_EQ(movie.bytes.size(), source.size);
    MovieLayout layout;
    ASSERT_TRUE(ReadMovieLayout(source, layout));
    // Index 2 is the last frame. Its 24 pixel bytes (4 x 2 x 3) come first and its 640 PCM bytes
    // follow, hence the read at offset + videoBytes.
    FrameLocation at = LocateFrame(layout, 2);
    std::vector<uint8_t> audio(at.audioBytes);
    ASSERT_TRUE(source.readAt(source.context, at.offset + at.videoBytes, audio.data(), audio.size()));
    EXPECT_EQ(movie.audio[2], audio);
    ReleaseMovieLayout(layout);
    fclose(file);
}

TEST(MovieContainer, RefusesMalformedMovies) {
    // 5x3, 4 frames at 25/1, 8000 Hz 16-bit mono: 45 pixel bytes and 640 audio bytes a frame.
    const FixtureMovie base = MakeFixtureMovie(5, 3, 4, 25, 1, 8000);
    // The audio sizes stand in a table at the end of the file, 4 bytes a frame, so the entry of
    // frame i is at table + 4 * i.
    const size_t table = base.bytes.size() - 16;
    // Each case damages its own copy of the good file. The patches go by header position: width 8,
    // height 12, frame count 16, rate 20, divisor 24, audio rate 28, bits 32, channels 34. A frame
    // takes 45 + 640 bytes plus its 4-byte table entry, so a count off by one misses the file's
    // length by 689 bytes.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"header cut short", [](std::vector<uint8_t>& b) { b.resize(39); }},
        {"a real Bink file", [](std::vector<uint8_t>& b) { memcpy(b.data(), "BIKi", 4); }},
        {"other version", [](std::vector<uint8_t>& b) { PutLe32(b, 4, 2); }},
        {"reserved word set", [](std::vector<uint8_t>& b) { b[39] = 1; }},
        {"width 0", [](std::vector<uint8_t>& b) { PutLe32(b, 8, 0); }},
        {"height 0", [](std::vector<uint8_t>& b) { PutLe32(b, 12, 0); }},
        {"width past the limit", [](std::vector<uint8_t>& b) { PutLe32(b, 8, MOVIE_MAX_SIDE + 1); }},
        {"too many pixels",
         [](std::vector<uint8_t>& b) {
             PutLe32(b, 8, 8192);
             PutLe32(b, 12, 8192);
         }},
        {"no frames", [](std::vector<uint8_t>& b) { PutLe32(b, 16, 0); }},
        {"one frame more", [](std::vector<uint8_t>& b) { PutLe32(b, 16, 5); }},
        {"one frame less", [](std::vector<uint8_t>& b) { PutLe32(b, 16, 3); }},
        {"huge frame count", [](std::vector<uint8_t>& b) { PutLe32(b, 16, 0xFFFFFFFF); }},
        {"rate 0", [](std::vector<uint8_t>& b) { PutLe32(b, 20, 0); }},
        {"divisor 0", [](std::vector<uint8_t>& b) { PutLe32(b, 24, 0); }},
        {"12-bit audio", [](std::vector<uint8_t>& b) { b[32] = 12; }},
        {"3 channels", [](std::vector<uint8_t>& b) { b[34] = 3; }},
        {"no rate but bits", [](std::vector<uint8_t>& b) { PutLe32(b, 28, 0); }},
        {"audio rate past the limit", [](std::vector<uint8_t>& b) { PutLe32(b, 28, 1000000); }},
        {"cut by one byte", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"one byte too many", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"half a sample", [table](std::vector<uint8_t>& b) { PutLe32(b, table, 639); }},
        {"audio bigger than the file",
         [table](std::vector<uint8_t>& b) { PutLe32(b, table + 4, 0x7FFFFFFE); }},
        {"audio within the limit but past the file",
         [table](std::vector<uint8_t>& b) {
             for (int i = 0; i < 4; i++)
                 PutLe32(b, table + 4 * i, MOVIE_MAX_FRAME_AUDIO);
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = base.bytes;
        c.damage(bytes);
        MovieLayout layout;
        EXPECT_FALSE(ParseBytes(bytes, layout)) << c.name;
        // A refused file must leave no table in the layout, since nothing releases it here.
        EXPECT_EQ(nullptr, layout.audioStart) << c.name;
    }
}

TEST(MovieContainer, FrameCountIsCheckedAgainstTheFileBeforeAnythingIsAllocated) {
    // No sound: a claim of a million 1x1 frames in a file holding two.
    FixtureMovie movie = MakeFixtureMovie(1, 1, 2, 25, 1);
    // The claim sits at the limit and not past it, so the file's length has to refute it: two 1x1
    // frames hold 6 pixel bytes.
    PutLe32(movie.bytes, 16, MOVIE_MAX_FRAMES);
    MovieLayout layout;
    EXPECT_FALSE(ParseBytes(movie.bytes, layout));
}

TEST(MovieWriter, RefusesWhatTheReaderWouldRefuse) {
    FILE* file = tmpfile();
    MovieWriter writer;
    MovieHeader h = {};
    h.width = 2;
    h.height = 2;
    h.rateNum = 25;
    h.rateDiv = 0;
    EXPECT_FALSE(BeginMovie(writer, file, h));
    EXPECT_FALSE(FinishMovie(writer));

    h.rateDiv = 1;
    h.audioRate = 8000;
    h.audioBits = 16;
    h.audioChannels = 2;
    ASSERT_TRUE(BeginMovie(writer, file, h));
    uint8_t pixels[12] = {};
    uint8_t pcm[6] = {};
    // A 16-bit stereo sample takes 4 bytes, so 6 bytes are one and a half. FinishMovie must then
    // fail as well.
    EXPECT_FALSE(WriteMovieFrame(writer, pixels, pcm, 6)) << "not a whole stereo sample";
    EXPECT_FALSE(FinishMovie(writer));
    fclose(file);
}
