// The conversion thread's calls into the Bink library, recorded by a fake linked in place of the
// import library: their order, their arguments and the progress seen between them.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "AviSink.h"
#include "AviTestSupport.h"
#include "BinkApi.h"
#include "ConversionWorker.h"
#include "TargetFile.h"

namespace {

ConversionJob conversionJob;
// Refers to the job's own counter, so the fake calls can log the progress as it stands at the
// moment of each call.
std::atomic<int32_t>& progressPercent = conversionJob.progressPercent;

// What the fake library hands out. With hasTrack false, BinkOpenTrack answers null, as for a movie
// without sound.
struct FakeMovie {
    BinkMovieRecord record;
    BinkTrackRecord track;
    bool hasTrack;
};
FakeMovie fake;
std::vector<std::string> calls;

// Formats one call as a line of text, cut at 159 characters, so that a test can compare the whole
// sequence at once.
void Record(const char* format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    calls.push_back(line);
}

} // namespace

extern "C" {
HBINK BINKAPI BinkOpen(const char* path, uint32_t flags) {
    // Logged before the result is chosen, so a refused open shows up in the log as well.
    Record("open %s %#x", path, flags);
    return strcmp(path, "missing") == 0 ? nullptr : &fake.record;
}
void BINKAPI BinkClose(HBINK) {
    Record("close progress=%d", progressPercent.load());
}
int32_t BINKAPI BinkDoFrame(HBINK movie) {
    Record("do %u progress=%d", movie->currentFrame, progressPercent.load());
    return 0;
}
void BINKAPI BinkNextFrame(HBINK movie) {
    Record("next");
    // Only this call moves the movie on, so a conversion that left it out would log the same frame
    // number again.
    movie->currentFrame++;
}
int32_t BINKAPI BinkCopyToBuffer(HBINK movie, void* dest, int32_t pitch, uint32_t height, uint32_t x,
                                 uint32_t y, uint32_t surfaceType) {
    Record("copy pitch=%d height=%u x=%u y=%u type=%u", pitch, height, x, y, surfaceType);
    // Fills pitch * height bytes, 24 * 4 = 96 for the test movie, so the caller's buffer must hold
    // that much.
    memset(dest, static_cast<int>(movie->currentFrame), static_cast<size_t>(pitch) * height);
    return 0;
}
void BINKAPI BinkSetSoundTrack(uint32_t trackCount, uint32_t* trackIds) {
    Record("soundtrack %u %s", trackCount, trackIds ? "list" : "null");
}
HBINKTRACK BINKAPI BinkOpenTrack(HBINK, uint32_t trackIndex) {
    Record("opentrack %u", trackIndex);
    return fake.hasTrack ? &fake.track : nullptr;
}
uint32_t BINKAPI BinkGetTrackData(HBINKTRACK track, void* dest) {
    Record("trackdata");
    // Hands over a full maxSize on every call, so each frame brings the same amount of sound and
    // the caller needs a buffer of that size.
    memset(dest, 0x11, track->maxSize);
    return track->maxSize;
}
void BINKAPI BinkCloseTrack(HBINKTRACK) {
    Record("closetrack");
}
// Not called by the conversion thread.
int32_t BINKAPI BinkWait(HBINK) {
    // Logged so that a test can assert that it never happens.
    Record("wait");
    return 0;
}
}

class ConversionOrderTest : public ::testing::Test {
  protected:
    void Convert(uint32_t frames, bool withTrack) {
        fake = FakeMovie();
        // An 8 by 4 movie standing at frame 1, since frames are counted from 1. Its rows are 8 * 3
        // = 24 bytes, the pitch the tests expect.
        fake.record = {8, 4, frames, 1, 0, 15, 1};
        fake.track = {22050, 16, 2, 1472};
        fake.hasTrack = withTrack;
        calls.clear();
        target = TempAviPath("order");
        AviSink sink(WidePath(target), FullFramesOptions(), true);
        conversionJob.sourcePath = "movie.bik";
        // The job only points at the local sink, so the pointer is cleared below before the sink
        // goes out of scope.
        conversionJob.sink = &sink;
        // The job is shared by the tests, so what an earlier run left in it is reset.
        conversionJob.result.store(0);
        conversionJob.stopRequested.store(false);
        progressPercent.store(0);
        ConvertMovie(conversionJob);
        conversionJob.sink = nullptr;
    }
    void TearDown() override { DeleteFileA(target.c_str()); }
    std::string target;
};

TEST_F(ConversionOrderTest, ThreeFramesWithSound) {
    Convert(3, true);
    // Progress counts finished frames and is rounded down: 0 before the first, 100 / 3 = 33 before
    // the second, 200 / 3 = 66 before the third. It reaches 100 before the movie is closed.
    const std::vector<std::string> expected = {
        "soundtrack 0 null",
        "open movie.bik 0x8084000",
        "opentrack 0",
        "do 1 progress=0",
        "trackdata",
        "copy pitch=24 height=4 x=0 y=0 type=1",
        "next",
        "do 2 progress=33",
        "trackdata",
        "copy pitch=24 height=4 x=0 y=0 type=1",
        "next",
        "do 3 progress=66",
        "trackdata",
        "copy pitch=24 height=4 x=0 y=0 type=1",
        // no BinkNextFrame after the last frame; the file is closed before the movie
        "closetrack",
        "close progress=100",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(conversionJob.result.load(), 0);
    AviReadBack back = ReadAvi(target);
    EXPECT_EQ(back.video.length, 3);
    // 1472 bytes are 368 samples of 4 bytes, so three frames give 1104.
    EXPECT_EQ(back.audio.length, 3 * 1472 / 4);
}

TEST_F(ConversionOrderTest, WithoutTrackNoSoundCallsAndSevenFramesEndAt100) {
    // 7 does not divide 100: adding a rounded 14 a frame would end at 98, so this tells whether
    // progress is worked out from the frame count.
    Convert(7, false);
    for (const std::string& call : calls) {
        EXPECT_NE(call, "trackdata");
        EXPECT_NE(call, "closetrack");
        EXPECT_NE(call, "wait"); // frames are decoded back to back
    }
    // The checks below index from the end of the list.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "copy pitch=24 height=4 x=0 y=0 type=1");
    EXPECT_EQ(calls.back(), "close progress=100");
    EXPECT_EQ(ReadAvi(target).streamCount, 1u);
}

TEST_F(ConversionOrderTest, MissingSourceOpensNothingElse) {
    fake = FakeMovie();
    calls.clear();
    conversionJob.sourcePath = "missing";
    target = TempAviPath("order");
    AviSink sink(WidePath(target), FullFramesOptions(), true);
    conversionJob.sink = &sink;
    conversionJob.result.store(0);
    conversionJob.stopRequested.store(false);
    ConvertMovie(conversionJob);
    conversionJob.sink = nullptr;
    // A failed open gives no movie, so there must be no BinkClose either.
    EXPECT_EQ(calls, (std::vector<std::string>{"soundtrack 0 null", "open missing 0x8084000"}));
    EXPECT_EQ(conversionJob.result.load(), static_cast<int32_t>(ConversionResult::SourceOpenFailed));
    // Creating the sink must not create the file; a source that cannot be opened leaves no empty
    // target behind.
    EXPECT_EQ(GetFileAttributesA(target.c_str()), INVALID_FILE_ATTRIBUTES);
}
