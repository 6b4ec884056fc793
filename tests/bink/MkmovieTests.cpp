// Runs the mkmovie program on files it is given and reads the movie back.
#include "MovieContainer.h"
#include "MovieTiming.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Gives each test its own temporary directory, in which mkmovie runs and its input, output and
// messages live, so a movie found there was made by that test. Helpers take bare file names, and
// Path turns them into full ones for access from the test program itself.
class Mkmovie : public testing::Test {
  protected:
    std::string dir;

    void SetUp() override {
        // mkdtemp overwrites the X characters in place, which is why it gets the string's own
        // buffer and why pattern holds the final name afterwards.
        std::string pattern = testing::TempDir() + "mkmovie.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
        dir = pattern;
    }
    void TearDown() override {
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(0, system(command.c_str()));
    }
    std::string Path(const char* name) { return dir + "/" + name; }

    void WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
        // Opening with wb drops earlier content, so a loop can rewrite a.pcm with a shorter track
        // without old bytes staying at its end.
        FILE* f = fopen(Path(name).c_str(), "wb");
        ASSERT_NE(nullptr, f);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // Exit status of mkmovie with the arguments; its messages go to dir/errors.
    int Run(const std::string& arguments) {
        // The arguments stay unquoted, so a test can pass an input redirection through to the
        // shell. Each run rewrites errors, so Errors gives the messages of the latest run. As the
        // command changes directory first, MKMOVIE_PATH has to be valid from there.
        std::string command = "cd '" + dir + "' && '" MKMOVIE_PATH "' " + arguments + " 2>errors";
        int status = system(command.c_str());
        // system returns a wait status, not the exit code; -1 stands for a shell that did not exit
        // normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool Exists(const char* name) {
        struct stat info;
        return stat(Path(name).c_str(), &info) == 0;
    }
    std::string Errors() {
        FILE* f = fopen(Path("errors").c_str(), "rb");
        std::string text;
        char piece[256];
        size_t got;
        while (f && (got = fread(piece, 1, sizeof(piece), f)) > 0)
            text.append(piece, got);
        if (f) fclose(f);
        return text;
    }
};

// The i / 251 term keeps the pattern from repeating every 256 bytes: with seed 1, byte 0 is 1 and
// byte 256 is 2, so data shifted by 256 bytes is noticed.
static std::vector<uint8_t> Pattern(size_t size, int seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i++)
        bytes[i] = (uint8_t)(i * 31 + seed + i / 251);
    return bytes;
}

// ReadBack releases the layout before it returns, so callers may use just its header values;
// frames and audio are copies.
struct ReadMovie {
    MovieLayout layout = {};
    std::vector<std::vector<uint8_t>> frames, audio;
};

static bool ReadBack(const std::string& path, ReadMovie& movie) {
    FILE* f = fopen(path.c_str(), "rb");
    ByteSource source;
    if (!f || !FileByteSource(f, source) || !ReadMovieLayout(source, movie.layout)) {
        if (f) fclose(f);
        return false;
    }
    for (uint32_t i = 0; i < movie.layout.header.frameCount; i++) {
        FrameLocation at = LocateFrame(movie.layout, i);
        std::vector<uint8_t> bytes(at.videoBytes + at.audioBytes);
        source.readAt(source.context, at.offset, bytes.data(), bytes.size());
        movie.frames.emplace_back(bytes.begin(), bytes.begin() + at.videoBytes);
        movie.audio.emplace_back(bytes.begin() + at.videoBytes, bytes.end());
    }
    ReleaseMovieLayout(movie.layout);
    fclose(f);
    return true;
}

TEST_F(Mkmovie, SplitsTheAudioByTheFrameRate) {
    // 6 frames of 4x2 at 30000/1001 with 44100 Hz 16-bit stereo: 1471 or 1472 samples a frame.
    const uint32_t frames = 6, frameBytes = 4 * 2 * 3, align = 4;
    // 6 x 44100 x 1001 / 30000 is 8828.82, rounded down to 8828 samples.
    const uint64_t fullSamples = FrameFirstSample(frames, 44100, 30000, 1001);
    struct Case {
        const char* name;
        uint64_t samples;
        bool warns;
    } cases[] = {
        {"exactly as long as the picture", fullSamples, false},
        {"shorter: the last frames carry less", fullSamples - 2000, true},
        {"longer: the rest is left out", fullSamples + 333, true},
    };
    std::vector<uint8_t> pixels = Pattern(frames * frameBytes, 1);
    WriteFile("f.bgr", pixels);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> pcm = Pattern(c.samples * align, 2);
        WriteFile("a.pcm", pcm);
        ASSERT_EQ(0, Run("-o m.bik -s 4x2 -r 30000/1001 -f f.bgr -a a.pcm -R 44100 -b 16 -c 2"));
        EXPECT_EQ(c.warns, !Errors().empty()) << Errors();
        ReadMovie movie;
        ASSERT_TRUE(ReadBack(Path("m.bik"), movie));
        EXPECT_EQ(44100u, movie.layout.header.audioRate);
        EXPECT_EQ(16u, movie.layout.header.audioBits);
        EXPECT_EQ(2u, movie.layout.header.audioChannels);
        ASSERT_EQ(frames, movie.frames.size());
        std::vector<uint8_t> joined, joinedPixels;
        for (uint32_t i = 0; i < frames; i++) {
            // Frame boundaries are cut at the end of the track. With 6828 samples frame 4 would
            // run from 5885 to 7357 but gets 943 samples, and frame 5 starts and ends at 6828 and
            // gets none.
            uint64_t first = std::min(FrameFirstSample(i, 44100, 30000, 1001), c.samples);
            uint64_t next = std::min(FrameFirstSample(i + 1, 44100, 30000, 1001), c.samples);
            EXPECT_EQ((next - first) * align, movie.audio[i].size()) << "frame " << i;
            joined.insert(joined.end(), movie.audio[i].begin(), movie.audio[i].end());
            joinedPixels.insert(joinedPixels.end(), movie.frames[i].begin(), movie.frames[i].end());
        }
        // Samples past the end of the picture are left out, so the expected track is at most 8828
        // x 4 = 35312 bytes.
        pcm.resize(std::min<uint64_t>(pcm.size(), fullSamples * align));
        EXPECT_EQ(pcm, joined);
        EXPECT_EQ(pixels, joinedPixels);
    }
}

TEST_F(Mkmovie, ReadsFramesFromStandardInput) {
    // 315 bytes at 45 a frame: the frame count 7 has to come from the amount of input. A rate
    // without a divisor means a divisor of 1.
    std::vector<uint8_t> pixels = Pattern(5 * 3 * 3 * 7, 3);
    WriteFile("f.bgr", pixels);
    ASSERT_EQ(0, Run("-o m.bik -s 5x3 -r 25 -f - < f.bgr")) << Errors();
    ReadMovie movie;
    ASSERT_TRUE(ReadBack(Path("m.bik"), movie));
    EXPECT_EQ(7u, movie.layout.header.frameCount);
    EXPECT_EQ(25u, movie.layout.header.rateNum);
    EXPECT_EQ(1u, movie.layout.header.rateDiv);
    EXPECT_EQ(0u, movie.layout.header.audioRate);
    std::vector<uint8_t> joined;
    for (const auto& frame : movie.frames)
        joined.insert(joined.end(), frame.begin(), frame.end());
    EXPECT_EQ(pixels, joined);
}

TEST_F(Mkmovie, FailsWithoutLeavingAMovieBehind) {
    WriteFile("f.bgr", Pattern(4 * 2 * 3 * 3, 1));
    WriteFile("odd.pcm", Pattern(3001, 2));
    WriteFile("empty.bgr", {});
    // Status 2 is for command lines that cannot be understood: a malformed size, a missing rate,
    // an unknown option. Status 1 is for well-formed ones that cannot give a movie. f.bgr has 72
    // bytes; 5x2 frames take 30 each, which leaves 12 over.
    struct Case {
        const char* arguments;
        int status;
    } cases[] = {
        {"-o m.bik -s 5x2 -r 25/1 -f f.bgr", 1},     // 72 bytes are not 10-byte frames
        {"-o m.bik -s 5x2 -r 25/1 -f - < f.bgr", 1}, // the same from a pipe
        {"-o m.bik -s 4x2 -r 25/1 -f empty.bgr", 1},
        {"-o m.bik -s 4x2 -r 25/1 -f missing.bgr", 1},
        {"-o m.bik -s 4x2 -r 1/1000 -f f.bgr -a odd.pcm -R 44100 -b 16 -c 2", 1}, // too much per frame
        {"-o m.bik -s 4x2 -r 25/1 -f f.bgr -a odd.pcm -R 8000 -b 16 -c 1", 1},    // half a sample at the end
        {"-o m.bik -s 4x2 -r 25/1 -f f.bgr -a odd.pcm -R 8000 -b 12 -c 1", 1},
        {"-o m.bik -s 4x2 -r 25/1 -f f.bgr -a odd.pcm", 1}, // no format
        {"-o m.bik -s 4x2 -r 25/0 -f f.bgr", 1},
        {"-o m.bik -s 4by2 -r 25/1 -f f.bgr", 2},
        {"-o m.bik -s 4x2 -f f.bgr", 2},
        {"-o m.bik -s 4x2 -r 25/1 -f f.bgr -x 1", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.status, Run(c.arguments)) << c.arguments;
        EXPECT_FALSE(Errors().empty()) << c.arguments;
        EXPECT_FALSE(Exists("m.bik")) << c.arguments;
    }
}
