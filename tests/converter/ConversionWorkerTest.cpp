// The conversion thread against the stand-in Bink library: movies written here with the
// stand-in's own container writer, converted, and the AVI files read back.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <vector>
#include <memory>
#include "AviFileCheck.h"
#include "AviLogic.h"
#include "AviSink.h"
#include "AviTestSupport.h"
#include "../support/MovieFixtures.h"
#include "AviFileCheck.h"
#include "AviLogic.h"
#include "ConversionWorker.h"
#include "TargetFile.h"
#include "OpenDmlCheck.h"
#include "OpenDmlReader.h"
#include "OpenDmlSink.h"

namespace {

// The job and worker of these tests, as the dialog keeps its own, and the AVI file the job is
// given: its target and options, made into the job's sink at each start.
ConversionJob conversionJob;
// The job and the worker have static storage, so the captureless lambdas handed to WaitFor can
// read them. They also outlive each test: whatever one test leaves in them is still there when the
// next begins.
ConversionWorker conversionWorker;
// The three references are shorthand for fields of conversionJob itself, so a store through them
// is seen by the conversion and a load shows what the conversion last published.
std::atomic<bool>& stopRequested = conversionJob.stopRequested;
std::atomic<int32_t>& progressPercent = conversionJob.progressPercent;
std::atomic<uint32_t>& framesWritten = conversionJob.framesWritten;
// Both values are read only when GiveJobItsSink builds the sink. A test may therefore change them
// after PrepareJob and before the run, for example to aim at another target while the fixture's
// own target path stays as it was.
std::wstring jobTarget;
AVICOMPRESSOPTIONS jobOptions;
// Owns the sink; conversionJob.sink is only a raw pointer to it. The sink must stay in place for
// as long as a conversion may use it.
std::unique_ptr<FrameSink> jobSink;

// The dialog's sink: the AVI file interface, or AVI 2.0 past its limit.
void GiveJobItsSink() {
    // The reset destroys the previous sink, so no conversion may be running on it here. The next
    // line points the job at the new one before anything can start.
    jobSink.reset(new ChosenAviSink(jobTarget, jobOptions, true));
    conversionJob.sink = jobSink.get();
}

// Starts the conversion on the worker's own thread and gives back what Start returns. A source
// that cannot be opened still counts as started; that failure is met on the thread and arrives
// through conversionJob.result.
bool StartJob() {
    // The worker has to be stopped first, because the next line destroys the sink a running
    // conversion would still be writing to.
    conversionWorker.Stop();
    GiveJobItsSink();
    return conversionWorker.Start(conversionJob);
}

// The conversion on this thread, as the worker thread runs it.
void RunJob() {
    // Nothing is stopped here, unlike in StartJob, so callers must have no worker thread running.
    // The stop flag and the progress are left as they are, which lets a test set the stop flag
    // beforehand.
    GiveJobItsSink();
    ConvertMovie(conversionJob);
}

// What was written into the source file, kept so that the AVI can be compared with it. An empty
// path means the movie could not be written, so the tests check it before anything else.
struct TestMovie {
    std::string path;
    uint32_t width, height;
    std::vector<std::vector<uint8_t>> frames; // packed, top row first, as the movie holds them
    std::vector<std::vector<uint8_t>> audio;  // per frame
};

// The sum is cut to its low eight bits: frame 1, x 8, y 2, channel 1 gives 40 + 14 + 3 + 85 = 142,
// while frame 6, y 2, channel 1 gives 339, stored as 83. Since 32 * 40 is a multiple of 256, frame
// 32 looks like frame 0 again; frames less than 32 apart always differ.
uint8_t PixelByte(uint32_t frame, uint32_t x, uint32_t y, uint32_t channel) {
    // Rows and channels differ, so a missing flip or a channel swap shows.
    return static_cast<uint8_t>(frame * 40 + y * 7 + (x / 8) * 3 + channel * 85);
}

// audioBytes[i]: bytes of frame i's audio (22050 Hz, 16-bit stereo); empty: no audio track.
TestMovie WriteMovie(const char* stem, uint32_t width, uint32_t height, uint32_t frames, uint32_t rateNum,
                     uint32_t rateDiv, const std::vector<uint32_t>& audioBytes) {
    TestMovie movie;
    movie.path = TempAviPath(stem);
    // Swaps the last four characters for the movie's extension, so the path must be at least that
    // long and end in a dot and three letters.
    movie.path.replace(movie.path.size() - 4, 4, ".bik");
    movie.width = width;
    movie.height = height;
    // Zeroed first, so a movie without sound keeps 0 in its audio rate, bits and channels.
    MovieHeader header = {};
    header.width = width;
    header.height = height;
    header.rateNum = rateNum;
    header.rateDiv = rateDiv;
    if (!audioBytes.empty()) {
        header.audioRate = 22050;
        header.audioBits = 16;
        header.audioChannels = 2;
    }
    FixtureMovie written = WriteFixtureMovie(
        movie.path, header, frames,
        [&](uint32_t f) {
            // Rows are packed without padding, top row first: a pixel starts at (y * width + x) *
            // 3. The padding and the flip belong to the AVI side, see ExpectedDib.
            std::vector<uint8_t> pixels(width * height * 3);
            for (uint32_t y = 0; y < height; y++)
                for (uint32_t x = 0; x < width; x++)
                    for (uint32_t c = 0; c < 3; c++)
                        pixels[(y * width + x) * 3 + c] = PixelByte(f, x, y, c);
            return pixels;
        },
        [&](uint32_t f) {
            // The sizes are used in turn: three sizes over five frames give sizes 0, 1, 2, 0, 1.
            // The list must not be empty here, as the remainder would divide by zero; with an
            // empty list the header above names no audio track.
            std::vector<uint8_t> audio(audioBytes[f % audioBytes.size()]);
            // The frame number shifts the pattern, so sound that is dropped, repeated or put in
            // the wrong order does not compare equal to the expected bytes.
            for (size_t b = 0; b < audio.size(); b++)
                audio[b] = static_cast<uint8_t>(b * 5 + f * 11);
            return audio;
        });
    // The path, frames and sound are taken from what the writer reports, and the caller judges
    // success by that path alone.
    movie.path = written.path;
    movie.frames = written.frames;
    movie.audio = written.audio;
    return movie;
}

// Frame f as it must be in the AVI: rows bottom first, each padded to 4 bytes.
std::vector<uint8_t> ExpectedDib(const TestMovie& movie, size_t f) {
    // The buffer starts as zeros, so any padding byte that FlipIntoDib does not touch is expected
    // to be 0. A width of 16 needs no padding, as its rows are 48 bytes; a width of 321 needs one
    // byte per row.
    std::vector<uint8_t> dib(DibRowStride(movie.width) * movie.height);
    FlipIntoDib(movie.frames[f].data(), dib.data(), movie.width, movie.height);
    return dib;
}

// Joins the sound of the first frames in movie order, without regard to how the AVI groups it. The
// count must not exceed the number of entries in movie.audio.
std::vector<uint8_t> ExpectedAudio(const TestMovie& movie, size_t frames) {
    std::vector<uint8_t> all;
    for (size_t f = 0; f < frames; f++)
        all.insert(all.end(), movie.audio[f].begin(), movie.audio[f].end());
    return all;
}

// Polls every 5 ms. The limit counts the sleeps asked for, not the clock, so the real wait can be
// longer. The condition is a plain function pointer, so a lambda passed here cannot capture; what
// it reads must be static or at namespace scope.
bool WaitFor(bool (*done)(), DWORD limitMs) {
    for (DWORD waited = 0; waited < limitMs; waited += 5) {
        if (done()) return true;
        Sleep(5);
    }
    // One more look after the last sleep, so a condition met during it still counts. With a limit
    // of 0 this is the only look.
    return done();
}

// True for a completed movie as well as for a failed one. A stopped conversion meets neither
// condition, since its result stays 0 and its progress below 100. It says nothing about the thread
// having ended, so stop the worker before reading the file.
bool Finished() {
    return progressPercent.load() >= 100 || conversionJob.result.load() != 0;
}

// The conversion's temporary file of a target (the test's names are ASCII).
std::string Part(const std::string& target) {
    const std::wstring wide = TemporaryPathFor(WidePath(target));
    return std::string(wide.begin(), wide.end());
}

// A folder of that name counts as existing too, and a path whose attributes cannot be read counts
// as missing.
bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A usual test calls PrepareJob, adjusts jobTarget, jobOptions or the codec settings, runs through
// ConvertHere or StartJob, and then reads the target back. The fixture object is new for each
// test, but the job and worker behind it are shared.
class ConversionWorkerTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // The order matters: a thread still converting would use the codec and hold the files
        // open, so it has to end before the codec is removed and the files are deleted.
        conversionWorker.Stop();
        RemoveTestCodec();
        for (const std::string& path : paths)
            DeleteFileA(path.c_str());
    }
    // Prepares the job as the dialog does before Start.
    void PrepareJob(const std::string& source, const AVICOMPRESSOPTIONS& options) {
        // Clears the result but not the stop flag, the progress or framesWritten. No sink is made
        // yet, so the options and the wide target can still be replaced before the run.
        conversionJob.sourcePath = source;
        target = TempAviPath("out");
        jobTarget = WidePath(target);
        jobOptions = options;
        conversionJob.result.store(0);
        // Only the source and the default target are noted for deletion. A test that redirects
        // jobTarget or creates other files has to add those paths itself.
        paths.push_back(source);
        paths.push_back(target);
    }
    // Runs the conversion on this thread, as the worker thread would.
    void ConvertHere() {
        // An earlier Stop or test may have left the flag set, which would end this run before its
        // first frame. The result is not cleared here; a second run without PrepareJob has to
        // reset it itself.
        stopRequested.store(false);
        progressPercent.store(0);
        RunJob();
    }
    // Files deleted in TearDown. A path may be listed twice or never have been created; the failed
    // delete is ignored.
    std::vector<std::string> paths;
    std::string target; // the job's target, in the ANSI code page
};

} // namespace

TEST_F(ConversionWorkerTest, OneFrameMovieWithoutAudioGivesOneVideoStream) {
    TestMovie movie = WriteMovie("one", 16, 8, 1, 15, 1, {});
    ASSERT_FALSE(movie.path.empty());
    PrepareJob(movie.path, FullFramesOptions());
    ConvertHere();
    EXPECT_EQ(conversionJob.result.load(), 0);
    EXPECT_EQ(progressPercent.load(), 100);

    AviReadBack back = ReadAvi(target);
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.streamCount, 1u);
    EXPECT_FALSE(back.audio.present);
    EXPECT_EQ(back.video.info.dwRate, 15u);
    // An ASSERT rather than an EXPECT, because the next line indexes the first sample and must not
    // run without one.
    ASSERT_EQ(back.video.length, 1);
    EXPECT_TRUE(back.video.samples[0] == ExpectedDib(movie, 0));
}

// Width 321 (rows of 963 bytes, padded to 964), 25/2 frames per second, audio per frame.
TEST_F(ConversionWorkerTest, FramesAndAudioArriveInOrder) {
    // The three sizes repeat over five frames: 6784 + 6780 + 6788 + 6784 + 6780 = 33916 bytes.
    // Unequal pieces make sound attached to the wrong frame visible.
    TestMovie movie = WriteMovie("audio", 321, 6, 5, 25, 2, {6784, 6780, 6788});
    ASSERT_FALSE(movie.path.empty());
    PrepareJob(movie.path, FullFramesOptions());
    ConvertHere();
    EXPECT_EQ(conversionJob.result.load(), 0);
    EXPECT_EQ(progressPercent.load(), 100);

    AviReadBack back = ReadAvi(target);
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.streamCount, 2u);
    // 12.5 frames a second as the movie's own fraction, not rounded to 13.
    EXPECT_EQ(back.video.info.dwRate, 25u);
    EXPECT_EQ(back.video.info.dwScale, 2u);
    EXPECT_EQ(back.video.info.rcFrame.right, 321);
    EXPECT_EQ(back.video.info.rcFrame.bottom, 6);
    // Microseconds per frame: 1000000 * 2 / 25 = 80000.
    EXPECT_EQ(FrameDurationOf(target), 80000u);
    ASSERT_EQ(back.video.length, 5);
    for (size_t f = 0; f < 5; f++)
        EXPECT_TRUE(back.video.samples[f] == ExpectedDib(movie, f)) << f;

    const std::vector<uint8_t> audio = ExpectedAudio(movie, 5);
    // The stream's length counts sample frames of 4 bytes, two channels of 16 bits: 33916 / 4 =
    // 8479.
    EXPECT_EQ(back.audio.length, static_cast<LONG>(audio.size() / 4));
    // 18 bytes is a whole WAVEFORMATEX, so the copy below neither reads past the end nor leaves a
    // field unset.
    ASSERT_EQ(back.audio.format.size(), 18u);
    WAVEFORMATEX format;
    memcpy(&format, back.audio.format.data(), sizeof format);
    EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nSamplesPerSec, 22050u);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.cbSize, 18);
    ASSERT_EQ(back.audio.samples.size(), 1u);
    EXPECT_TRUE(back.audio.samples[0] == audio);
}

TEST_F(ConversionWorkerTest, RateBelowOneHalfStillGivesAPlayableFile) {
    // One frame every three seconds. Rounded to whole frames per second this would be 0, so the
    // file has to carry the rate as a fraction, with 1 as its numerator.
    TestMovie movie = WriteMovie("slow", 8, 8, 2, 1, 3, {});
    ASSERT_FALSE(movie.path.empty());
    PrepareJob(movie.path, FullFramesOptions());
    ConvertHere();
    EXPECT_EQ(conversionJob.result.load(), 0);
    AviReadBack back = ReadAvi(target);
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.video.info.dwRate, 1u);
    EXPECT_EQ(back.video.length, 2);
}

TEST_F(ConversionWorkerTest, StopBeforeTheFirstFrameLeavesStreamsWithoutFrames) {
    TestMovie movie = WriteMovie("early", 8, 8, 3, 15, 1, {3528});
    ASSERT_FALSE(movie.path.empty());
    PrepareJob(movie.path, FullFramesOptions());
    // Set by hand and followed by RunJob, since ConvertHere would clear the flag. The result must
    // still be 0: a stop is not a failure, and both streams exist although nothing was written to
    // them.
    stopRequested.store(true);
    progressPercent.store(0);
    RunJob();
    EXPECT_EQ(conversionJob.result.load(), 0);
    EXPECT_EQ(progressPercent.load(), 0);
    AviReadBack back = ReadAvi(target);
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.streamCount, 2u);
    EXPECT_EQ(back.video.length, 0);
    EXPECT_EQ(back.audio.length, 0);
}

TEST_F(ConversionWorkerTest, MissingSourceReportsAndTheThreadEndsByItself) {
    PrepareJob(TempAviPath("missing") + ".bik", FullFramesOptions());
    // The start itself succeeds even though the source is missing, because the open happens on the
    // thread.
    ASSERT_TRUE(StartJob());
    ASSERT_TRUE(WaitFor([] { return conversionJob.result.load() != 0; }, 5000));
    EXPECT_EQ(conversionJob.result.load(), static_cast<int32_t>(ConversionResult::SourceOpenFailed));
    // Waited for separately, because the result is published by the thread while it still runs. No
    // Stop is called, so only the thread's own return can satisfy this.
    ASSERT_TRUE(WaitFor([] { return !conversionWorker.ThreadRunning(); }, 10000))
        << "the thread still runs 10 s after the failed open, without a stop";
    EXPECT_EQ(progressPercent.load(), 0);
    EXPECT_FALSE(FileExists(target));
}

TEST_F(ConversionWorkerTest, StartAfterAFailedOpenConverts) {
    PrepareJob(TempAviPath("missing") + ".bik", FullFramesOptions());
    ASSERT_TRUE(StartJob());
    ASSERT_TRUE(WaitFor([] { return conversionJob.result.load() != 0; }, 5000));
    progressPercent.store(77); // Start must reset it

    TestMovie movie = WriteMovie("second", 16, 4, 3, 25, 1, {3528});
    ASSERT_FALSE(movie.path.empty());
    PrepareJob(movie.path, FullFramesOptions());
    // Hold the new conversion back at its first frame so Start's reset is seen.
    ASSERT_TRUE(InstallTestCodec());
    // With 300 ms for each frame, the first progress figure comes well after the check that
    // follows StartJob.
    codecDelayMs = 300;
    // Replaces the options given to PrepareJob; this works because StartJob builds the sink from
    // jobOptions afterwards.
    jobOptions = TestCodecOptions(0, 0);
    ASSERT_TRUE(StartJob());
    EXPECT_EQ(progressPercent.load(), 0);
    ASSERT_TRUE(WaitFor(Finished, 10000));
    EXPECT_EQ(conversionJob.result.load(), 0);
    EXPECT_EQ(progressPercent.load(), 100);
    // Progress can stand at 100 before the thread has ended, so the worker is stopped before the
    // file is opened for reading.
    conversionWorker.Stop();
    AviReadBack back = ReadAvi(target);
    ASSERT_TRUE(back.opened);
    ASSERT_EQ(back.video.length, 3);
    for (size_t f = 0; f < 3; f++)
        EXPECT_TRUE(RunLengthDecode(back.video.samples[f]) == ExpectedDib(movie, f)) << f;
}

// A front end waits on the thread between looks at its progress; the wait must end with the thread.
TEST_F(ConversionWorkerTest, WaitForEndReturnsOnceTheThreadHasEnded) {
    EXPECT_TRUE(conversionWorker.WaitForEnd(0)) << "no conversion runs, nothing to wait for";
    TestMovie movie = WriteMovie("wait", 16, 4, 5, 25, 1, {3528});
    ASSERT_FALSE(movie.path.empty());
    PrepareJob(movie.path, TestCodecOptions(0, 0));
    ASSERT_TRUE(InstallTestCodec());
    // Five frames at 200 ms each keep the thread busy for about a second, long enough for the look
    // without waiting to find it running.
    codecDelayMs = 200;
    ASSERT_TRUE(StartJob());
    EXPECT_FALSE(conversionWorker.WaitForEnd(0)) << "the thread converts for a second, it cannot have ended";
    ASSERT_TRUE(conversionWorker.WaitForEnd(30000));
    EXPECT_FALSE(conversionWorker.ThreadRunning());
    EXPECT_EQ(progressPercent.load(), 100) << "ended by finishing the movie, not by a stop";
    EXPECT_EQ(conversionJob.result.load(), 0);
}

TEST_F(ConversionWorkerTest, StopInTheMiddleKeepsTheFramesWritten) {
    // 3528 bytes is exactly one frame's sound at this rate: 22050 * 4 / 25. At 10 ms a frame the
    // 200 frames take at least two seconds, which leaves room to stop in between.
    TestMovie movie = WriteMovie("middle", 32, 8, 200, 25, 1, {3528});
    ASSERT_FALSE(movie.path.empty());
    PrepareJob(movie.path, TestCodecOptions(0, 0));
    ASSERT_TRUE(InstallTestCodec());
    codecDelayMs = 10;
    ASSERT_TRUE(StartJob());
    ASSERT_TRUE(WaitFor([] { return progressPercent.load() >= 5; }, 10000));
    conversionWorker.Stop();
    EXPECT_FALSE(conversionWorker.ThreadRunning());
    EXPECT_EQ(conversionJob.result.load(), 0);
    // Read after Stop, when no thread can change it any more, so it can be compared with the
    // number of frames in the file.
    const int32_t percent = progressPercent.load();
    EXPECT_LT(percent, 100);

    AviReadBack back = ReadAvi(target);
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.streamCount, 2u);
    const LONG written = back.video.length;
    EXPECT_GT(written, 0);
    // Together with the check above, this makes sure the stop really fell in the middle; otherwise
    // the comparisons below would show nothing about stopping.
    EXPECT_LT(written, 200);
    // The last progress figure belongs to the last frame written.
    EXPECT_EQ(percent, ProgressPercent(static_cast<uint32_t>(written), 200))
        << written << " frames, " << back.audio.length << " audio samples";
    for (LONG f = 0; f < written; f++)
        EXPECT_TRUE(RunLengthDecode(back.video.samples[f]) == ExpectedDib(movie, f)) << f;
    // Sound and picture must end at the same frame: the file holds written * 3528 bytes of sound,
    // no more and no less.
    EXPECT_TRUE(back.audio.samples.size() == 1 && back.audio.samples[0] == ExpectedAudio(movie, written));
}

TEST_F(ConversionWorkerTest, FailedFrameWriteEndsWithTargetWriteFailedAndAReadableFile) {
    TestMovie movie = WriteMovie("fail", 16, 8, 10, 25, 1, {3528});
    ASSERT_FALSE(movie.path.empty());
    PrepareJob(movie.path, TestCodecOptions(0, 0));
    ASSERT_TRUE(InstallTestCodec());
    // Counted from 0: frames 0 to 3 are compressed and the fifth one fails, so four frames remain
    // in the file.
    codecFailFrom = 4;
    ConvertHere();
    EXPECT_EQ(conversionJob.result.load(), static_cast<int32_t>(ConversionResult::TargetWriteFailed));
    EXPECT_LT(progressPercent.load(), 100);
    AviReadBack back = ReadAvi(target);
    ASSERT_TRUE(back.opened);
    ASSERT_EQ(back.video.length, 4);
    for (LONG f = 0; f < 4; f++)
        EXPECT_TRUE(RunLengthDecode(back.video.samples[f]) == ExpectedDib(movie, f)) << f;
    // The failed frame's audio is not written.
    EXPECT_TRUE(back.audio.samples.size() == 1 && back.audio.samples[0] == ExpectedAudio(movie, 4));
}

TEST_F(ConversionWorkerTest, TargetThatCannotBeCreatedEndsWithTargetWriteFailed) {
    TestMovie movie = WriteMovie("nodir", 8, 8, 2, 25, 1, {});
    ASSERT_FALSE(movie.path.empty());
    PrepareJob(movie.path, FullFramesOptions());
    // Only the job's wide target is redirected; the fixture's target keeps its temporary path.
    jobTarget = L"Z:\\no such folder here\\out.avi";
    ConvertHere();
    EXPECT_EQ(conversionJob.result.load(), static_cast<int32_t>(ConversionResult::TargetWriteFailed));

    // A compressor that does not exist fails once the file is open: nothing is left of it, and
    // a file already under the target's name stays as it was.
    PrepareJob(movie.path, FullFramesOptions());
    // The handler names no installed compressor, so the file can be created but the compressed
    // stream cannot. The failure is therefore expected at the Streams stage, not at the opening of
    // the file.
    jobOptions.fccHandler = mmioFOURCC('Z', 'Z', 'Z', '9');
    const std::vector<uint8_t> before = {'o', 'l', 'd'};
    FILE* old = fopen(target.c_str(), "wb");
    ASSERT_NE(old, nullptr);
    fwrite(before.data(), 1, before.size(), old);
    fclose(old);
    ConvertHere();
    EXPECT_EQ(conversionJob.result.load(), static_cast<int32_t>(ConversionResult::TargetWriteFailed));
    EXPECT_EQ(conversionJob.outcome.failure, SinkFailure::Streams);
    EXPECT_NE(conversionJob.outcome.systemError, 0u) << "the interface's own cause is kept";
    EXPECT_TRUE(FileBytes(target) == before);
    EXPECT_FALSE(FileExists(Part(target)));
}

// Frame buffers that cannot be allocated end the conversion with TargetWriteFailed. The address
// space is filled up to one 64 MB hole: the stand-in's own 48 MB frame buffer fits in it, the
// converter's two buffers of that size do not.
TEST_F(ConversionWorkerTest, BuffersThatCannotBeAllocatedEndWithTargetWriteFailed) {
    // 4096 * 4096 * 3 bytes is 48 MB, and the rows need no padding, so each buffer holding one
    // frame has that size.
    TestMovie movie = WriteMovie("huge", 4096, 4096, 1, 25, 1, {});
    ASSERT_FALSE(movie.path.empty());
    PrepareJob(movie.path, FullFramesOptions());
    // Gives back the test's own 48 MB copy of the frame before the address space is filled.
    movie.frames.clear();
    GiveJobItsSink(); // before the address space is full

    std::vector<void*> taken;
    void* hole = nullptr;
    // Largest blocks first, then smaller ones to fill the gaps between them. 64 KB is the
    // granularity at which VirtualAlloc hands out addresses, so no smaller step is needed. The
    // blocks are only reserved, which uses up addresses but no memory.
    for (SIZE_T block : {SIZE_T(64) << 20, SIZE_T(1) << 20, SIZE_T(64) << 10}) {
        while (void* p = VirtualAlloc(nullptr, block, MEM_RESERVE, PAGE_NOACCESS)) {
            taken.push_back(p);
            // The first 64 MB block is remembered and becomes the hole. It stays in the list too,
            // so the loop that frees the rest has to skip it.
            if (!hole && block == (SIZE_T(64) << 20)) hole = p;
        }
    }
    ASSERT_NE(hole, nullptr);
    // Opens the hole only after everything else is taken. One 48 MB buffer leaves at most 16 MB of
    // it, too little for a second.
    VirtualFree(hole, 0, MEM_RELEASE);
    stopRequested.store(false);
    progressPercent.store(0);
    // Called directly, because RunJob would first build a new sink, and that needs memory which
    // may no longer be available.
    ConvertMovie(conversionJob);
    // The result is only copied here. The checks wait until the blocks are released, since
    // reporting and file access need address space of their own.
    const int32_t result = conversionJob.result.load();
    for (void* p : taken)
        if (p != hole) VirtualFree(p, 0, MEM_RELEASE);

    EXPECT_EQ(result, static_cast<int32_t>(ConversionResult::TargetWriteFailed));
    EXPECT_EQ(progressPercent.load(), 0);
    EXPECT_FALSE(FileExists(target));
}

namespace {

// The file judged from its own bytes, as the front ends' success is.
AviFileFacts FactsOf(const std::string& path) {
    const std::vector<uint8_t> bytes = FileBytes(path);
    AviMemoryBytes file(bytes.data(), bytes.size());
    return CheckAviFile(file);
}

// Creates the file or empties an existing one. The ASSERT leaves only this helper, not the test
// that called it, so the test goes on after a failed open.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

} // namespace

TEST_F(ConversionWorkerTest, AFrameThatCannotBeDecodedEndsWithTheFramesBeforeIt) {
    TestMovie movie = WriteMovie("unreadable", 16, 8, 10, 25, 1, {3528});
    ASSERT_FALSE(movie.path.empty());
    PrepareJob(movie.path, FullFramesOptions());
    // Counted from 1, unlike codecFailFrom: the seventh frame fails, failedFrame is 7 and the six
    // frames before it, 0 to 5, are kept.
    SetEnvironmentVariableA("LQ_BINK_FAIL_FRAME", "7");
    ConvertHere();
    // Passing null removes the variable. That happens before the checks, because the variable
    // belongs to the process and a later conversion in it would fail at the same frame.
    SetEnvironmentVariableA("LQ_BINK_FAIL_FRAME", nullptr);
    EXPECT_EQ(conversionJob.result.load(), static_cast<int32_t>(ConversionResult::SourceReadFailed));
    EXPECT_EQ(conversionJob.failedFrame, 7u);
    EXPECT_TRUE(conversionJob.outcome.kept);
    EXPECT_EQ(conversionJob.outcome.framesKept, 6u);
    const AviFileFacts facts = FactsOf(target);
    EXPECT_TRUE(facts.whole);
    EXPECT_EQ(facts.videoFrames, 6u);
    AviReadBack back = ReadAvi(target);
    ASSERT_TRUE(back.opened);
    ASSERT_EQ(back.video.length, 6);
    for (LONG f = 0; f < 6; f++)
        EXPECT_TRUE(back.video.samples[f] == ExpectedDib(movie, f)) << f;
    EXPECT_TRUE(back.audio.samples.size() == 1 && back.audio.samples[0] == ExpectedAudio(movie, 6));
}

TEST_F(ConversionWorkerTest, TheSourceUnderAnyNameIsNeverWrittenOver) {
    TestMovie movie = WriteMovie("a rather long movie name", 16, 8, 2, 25, 1, {});
    ASSERT_FALSE(movie.path.empty());
    // The reference for every case below: after each refused conversion the source must still hold
    // exactly these bytes.
    const std::vector<uint8_t> original = FileBytes(movie.path);
    const std::wstring wide = WidePath(movie.path);
    wchar_t shortName[MAX_PATH];
    // The long name with spaces does not fit the 8.3 form, so its short name is a different text
    // for the same file. On a volume without short names the call gives the long name, and this
    // case repeats the first.
    ASSERT_GT(GetShortPathNameW(wide.c_str(), shortName, MAX_PATH), 0u);
    // A hard link shares no text with the source's name, so only the identity of the file itself
    // can show that both are one.
    const std::string hardLink = movie.path + ".link.avi";
    ASSERT_TRUE(CreateHardLinkA(hardLink.c_str(), movie.path.c_str(), nullptr));
    paths.push_back(hardLink);
    // A source that is named like the target's temporary file.
    const std::string partTarget = TempAviPath("part");
    // The conversion writes to the temporary name first. With the source under that very name, the
    // source would be emptied even though the target's name differs.
    const std::string partSource = Part(partTarget);
    ASSERT_TRUE(CopyFileA(movie.path.c_str(), partSource.c_str(), FALSE));
    paths.push_back(partSource);

    struct Case {
        const char* what;
        std::string source;
        std::wstring target;
    } cases[] = {
        {"the same text", movie.path, wide},
        {"the short name", movie.path, shortName},
        {"the \\\\?\\ form", movie.path, L"\\\\?\\" + wide},
        {"a hard link", movie.path, WidePath(hardLink)},
        {"the target's temporary name", partSource, WidePath(partTarget)},
    };
    for (const Case& c : cases) {
        PrepareJob(c.source, FullFramesOptions());
        // Replaces the target set by PrepareJob; the refusal has to come from comparing this path,
        // or its temporary file, with the source.
        jobTarget = c.target;
        ConvertHere();
        EXPECT_EQ(conversionJob.result.load(), static_cast<int32_t>(ConversionResult::TargetIsSource))
            << c.what;
        EXPECT_TRUE(FileBytes(c.source) == original) << c.what << ": the source is as it was";
    }
    EXPECT_TRUE(FileBytes(hardLink) == original);
}

TEST_F(ConversionWorkerTest, ASecondWriterOfOneTargetIsRefusedAndTouchesNothing) {
    TestMovie movie = WriteMovie("busy", 16, 8, 3, 25, 1, {});
    ASSERT_FALSE(movie.path.empty());
    PrepareJob(movie.path, FullFramesOptions());
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    WriteBytes(target, old);
    paths.push_back(Part(target));
    // What a conversion running on the same target holds.
    TargetHold other;
    // The hold is taken on the temporary name, not on the target, as this is the file two
    // conversions would both write. Take gives 0 on success.
    ASSERT_EQ(other.Take(WidePath(Part(target))), 0u);
    const std::vector<uint8_t> partial = {'R', 'I', 'F', 'F', 1, 2, 3};
    DWORD written = 0;
    // Written through the hold's own handle, so the temporary file has content that a second
    // writer would destroy if it emptied the file before noticing the hold.
    ASSERT_TRUE(
        WriteFile(other.Handle(), partial.data(), static_cast<DWORD>(partial.size()), &written, nullptr));
    ConvertHere();
    EXPECT_EQ(conversionJob.result.load(), static_cast<int32_t>(ConversionResult::TargetBusy))
        << conversionJob.outcome.systemError;
    EXPECT_TRUE(FileBytes(target) == old);
    EXPECT_TRUE(FileBytes(Part(target)) == partial) << "the other conversion's file is not emptied";
    // The temporary file stays behind with its seven bytes but is no longer held, which is the
    // state the next conversion has to cope with.
    other.Release();

    // Once it has ended, what it left under the temporary name is replaced.
    conversionJob.result.store(0);
    ConvertHere();
    EXPECT_EQ(conversionJob.result.load(), 0) << conversionJob.outcome.systemError;
    EXPECT_FALSE(FileExists(Part(target)));
    const AviFileFacts facts = FactsOf(target);
    EXPECT_TRUE(facts.whole);
    EXPECT_EQ(facts.videoFrames, 3u);
}

TEST_F(ConversionWorkerTest, AnyExtensionGetsAnAviFile) {
    TestMovie movie = WriteMovie("wav", 16, 8, 2, 25, 1, {3528});
    ASSERT_FALSE(movie.path.empty());
    for (const char* extension : {".wav", ".mp4", ".mkv"}) {
        PrepareJob(movie.path, FullFramesOptions());
        target += extension;
        jobTarget = WidePath(target);
        // PrepareJob noted the path before the extension was added, so the file that is really
        // written must be listed as well.
        paths.push_back(target);
        ConvertHere();
        EXPECT_EQ(conversionJob.result.load(), 0) << extension;
        const AviFileFacts facts = FactsOf(target);
        EXPECT_TRUE(facts.whole) << extension;
        EXPECT_EQ(facts.videoFrames, 2u) << extension;
    }
}

TEST_F(ConversionWorkerTest, AnEarlierFileIsReplacedOnlyByAFinishedConversion) {
    TestMovie movie = WriteMovie("temporary", 32, 8, 200, 25, 1, {3528});
    ASSERT_FALSE(movie.path.empty());
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    // Stopped: the earlier file stays as it was, and nothing of the run is left.
    PrepareJob(movie.path, TestCodecOptions(0, 0));
    const std::string out = target;
    // Static so that the captureless lambda below can read it. It is assigned in a separate
    // statement because a static initializer would run only once per process, leaving an old path
    // if the test is repeated.
    static std::string part;
    part = Part(out);
    // Every later job converts into the same target.
    auto prepare = [&](const AVICOMPRESSOPTIONS& options) {
        PrepareJob(movie.path, options);
        target = out;
        jobTarget = WidePath(out);
    };
    WriteBytes(target, old);
    ASSERT_TRUE(InstallTestCodec());
    codecDelayMs = 10;
    ASSERT_TRUE(StartJob());
    ASSERT_TRUE(WaitFor(
        [] {
            // Both conditions are needed: framesWritten may still hold the count of an earlier
            // conversion, while the temporary file shows that this one is under way.
            return framesWritten.load() >= 5 && GetFileAttributesA(part.c_str()) != INVALID_FILE_ATTRIBUTES;
        },
        10000));
    EXPECT_TRUE(FileBytes(target) == old) << "the earlier file stays while the new one is written";
    conversionWorker.Stop();
    EXPECT_FALSE(FileExists(part));
    EXPECT_TRUE(FileBytes(target) == old) << "a stopped conversion replaces no earlier file";
    // The two flags describe different files: earlierKept says the old file still stands under the
    // target's name, kept says this run's frames were saved there.
    EXPECT_TRUE(conversionJob.outcome.earlierKept);
    EXPECT_FALSE(conversionJob.outcome.kept);

    // Stopped with no earlier file: the frames converted are kept under the target's name.
    DeleteFileA(target.c_str());
    prepare(TestCodecOptions(0, 0));
    // The previous run left a count of at least 5, which could end the wait below at once.
    framesWritten.store(0);
    ASSERT_TRUE(StartJob());
    ASSERT_TRUE(WaitFor([] { return framesWritten.load() >= 5; }, 10000));
    conversionWorker.Stop();
    codecDelayMs = 0;
    EXPECT_FALSE(FileExists(part));
    EXPECT_FALSE(conversionJob.outcome.earlierKept);
    EXPECT_TRUE(conversionJob.outcome.kept);
    AviFileFacts facts = FactsOf(target);
    EXPECT_TRUE(facts.whole);
    // The count taken from the file's own bytes must match the count the conversion reports; the
    // number itself depends on when the stop arrived.
    EXPECT_EQ(facts.videoFrames, conversionJob.outcome.framesKept);
    EXPECT_GE(facts.videoFrames, 5u);

    // A frame that cannot be read, over an earlier file: it stays; then the whole movie replaces it.
    WriteBytes(target, old);
    prepare(FullFramesOptions());
    // Six frames could be converted before the seventh fails, but an earlier file exists, so they
    // are dropped instead of being kept as they would be under a free name.
    SetEnvironmentVariableA("LQ_BINK_FAIL_FRAME", "7");
    ConvertHere();
    SetEnvironmentVariableA("LQ_BINK_FAIL_FRAME", nullptr);
    EXPECT_EQ(conversionJob.result.load(), static_cast<int32_t>(ConversionResult::SourceReadFailed));
    EXPECT_TRUE(conversionJob.outcome.earlierKept);
    EXPECT_TRUE(FileBytes(target) == old);
    EXPECT_FALSE(FileExists(part));
    // The same target again, with the old bytes still in it: only this complete run may replace
    // them.
    prepare(FullFramesOptions());
    ConvertHere();
    EXPECT_EQ(conversionJob.result.load(), 0);
    facts = FactsOf(target);
    EXPECT_TRUE(facts.whole);
    EXPECT_EQ(facts.videoFrames, 200u);
}

TEST_F(ConversionWorkerTest, TheTemporaryNameIsTheProgramsOwn) {
    TestMovie movie = WriteMovie("ownname", 16, 8, 3, 25, 1, {});
    ASSERT_FALSE(movie.path.empty());
    PrepareJob(movie.path, FullFramesOptions());
    // A browser's partial download beside the target is no concern of the conversion's.
    const std::vector<uint8_t> download = {'d', 'o', 'w', 'n'};
    WriteBytes(target + ".part", download);
    paths.push_back(target + ".part");
    // What an earlier run left under the temporary name is its own, and replaced.
    WriteBytes(Part(target), {'R', 'I', 'F', 'F'});
    paths.push_back(Part(target));
    ConvertHere();
    EXPECT_EQ(conversionJob.result.load(), 0) << conversionJob.outcome.systemError;
    EXPECT_TRUE(FileBytes(target + ".part") == download);
    EXPECT_FALSE(FileExists(Part(target)));
    EXPECT_EQ(FactsOf(target).videoFrames, 3u);

    // A name of 255 characters, the longest a folder takes, is a target like any other.
    const size_t slash = target.find_last_of('\\');
    // 251 letters and the four characters of the extension make 255. A temporary name formed by
    // simply adding a suffix would be too long for the folder, so TemporaryPathFor has to stay
    // within the limit.
    const std::string longest = target.substr(0, slash + 1) + std::string(251, 'n') + ".avi";
    paths.push_back(longest);
    PrepareJob(movie.path, FullFramesOptions());
    jobTarget = WidePath(longest);
    ConvertHere();
    EXPECT_EQ(conversionJob.result.load(), 0) << conversionJob.outcome.systemError;
    EXPECT_EQ(FactsOf(longest).videoFrames, 3u);
    EXPECT_FALSE(FileExists(Part(longest)));
}

// AVI 2.0: movies past a lowered RIFF switch (standing for the AVI file interface's limit too).
namespace {

// Environment variable with the size in bytes at which a new RIFF chunk begins. Lowering it lets
// movies of a few dozen frames exercise what otherwise needs a very large file.
const char* const RiffSwitch = "LQ_RIFF_SWITCH_BYTES";

OpenDmlFacts OpenDmlFactsOf(const std::string& path) {
    std::vector<uint8_t> bytes = FileBytes(path);
    AviMemoryBytes file(bytes.data(), bytes.size());
    return CheckOpenDmlFile(file);
}

// The file's frames and sound, read through its own indexes, are the movie's first `frames`.
void ExpectOpenDmlFrames(const TestMovie& movie, const std::string& path, uint32_t frames, bool compressed) {
    // The chunks are grouped by stream number: 0 is the video, 1 the sound. A stream without
    // chunks may be absent from the map, so count is asked before at, which would throw.
    const opendml_test::Read r = opendml_test::ReadFile(FileBytes(path));
    // Has to end the helper on a mismatch, because the loop indexes this many chunks. Only the
    // helper returns; the calling test continues.
    ASSERT_EQ(r.chunks.count(0) ? r.chunks.at(0).size() : 0u, frames);
    for (uint32_t f = 0; f < frames; f++) {
        const std::vector<uint8_t>& chunk = r.chunks.at(0)[f];
        EXPECT_TRUE((compressed ? RunLengthDecode(chunk) : chunk) == ExpectedDib(movie, f)) << f;
    }
    // The sound is joined before it is compared, so the check does not depend on how the sink
    // divides it into chunks.
    std::vector<uint8_t> sound;
    if (r.chunks.count(1))
        for (const std::vector<uint8_t>& chunk : r.chunks.at(1))
            sound.insert(sound.end(), chunk.begin(), chunk.end());
    EXPECT_TRUE(sound == ExpectedAudio(movie, frames)) << sound.size() << " bytes of sound";
    // The frame count in the extended header covers all RIFF chunks, so it must equal the total,
    // not the count of the first chunk.
    EXPECT_EQ(r.dmlhFrames, frames);
}

class OpenDmlConversionTest : public ConversionWorkerTest {
  protected:
    // A 32 by 8 frame has 768 bytes and its sound about 3528, so roughly four frames fill one RIFF
    // chunk of this size.
    void SetUp() override { SetEnvironmentVariableA(RiffSwitch, "16384"); }
    void TearDown() override {
        // Removed again so that tests of the base fixture, which run in the same process, convert
        // with the normal limit.
        SetEnvironmentVariableA(RiffSwitch, nullptr);
        ConversionWorkerTest::TearDown();
    }
};

} // namespace

TEST_F(OpenDmlConversionTest, FullFramesAndCompressedFramesPastTheSwitchConvertWhole) {
    // 30 frames hold 23040 bytes of pictures and 105900 of sound. The sound alone fills more than
    // six times 16384 bytes, so even well compressed frames need at least the four RIFF chunks
    // asked for below.
    TestMovie movie = WriteMovie("long", 32, 8, 30, 25, 1, {3528, 3532});
    ASSERT_FALSE(movie.path.empty());
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "full frames");
        PrepareJob(movie.path, compressed ? TestCodecOptions(3, 0) : FullFramesOptions());
        // Reinstalled for each round, as codecLog is later compared frame by frame and must hold
        // exactly this round's 30 entries.
        RemoveTestCodec();
        ASSERT_TRUE(InstallTestCodec());
        ConvertHere();
        EXPECT_EQ(conversionJob.result.load(), 0);
        EXPECT_EQ(progressPercent.load(), 100);
        EXPECT_EQ(conversionJob.outcome.framesKept, 30u);
        const OpenDmlFacts facts = OpenDmlFactsOf(target);
        EXPECT_TRUE(facts.whole);
        EXPECT_EQ(facts.videoFrames, 30u);
        EXPECT_GE(facts.riffChunks, 4u);
        ExpectOpenDmlFrames(movie, target, 30, compressed);
        if (compressed) {
            // The compressor's key frames (it makes one when asked), and only those, are flagged
            // in the indexes.
            const opendml_test::Read r = opendml_test::ReadFile(FileBytes(target));
            ASSERT_EQ(r.keys.count(0) ? r.keys.at(0).size() : 0u, 30u);
            ASSERT_EQ(codecLog.keyFramesAsked.size(), 30u);
            uint32_t keys = 0;
            for (uint32_t f = 0; f < 30; f++) {
                EXPECT_EQ(r.keys.at(0)[f], codecLog.keyFramesAsked[f]) << f;
                // Each flag adds 0 or 1. The bounds below require key frames and other frames both
                // to occur; with only one kind, the comparison would not show that the flags
                // follow the frames.
                keys += r.keys.at(0)[f];
            }
            EXPECT_TRUE(r.keys.at(0)[0]);
            EXPECT_GT(keys, 5u);
            EXPECT_LT(keys, 30u);
        }
        EXPECT_FALSE(FileExists(target + ".part"));
    }
}

TEST_F(OpenDmlConversionTest, EveryEndingLeavesAWholeFileWithATrueCount) {
    TestMovie movie = WriteMovie("endings", 32, 8, 200, 25, 1, {3528});
    ASSERT_FALSE(movie.path.empty());
    // A stop in the middle.
    PrepareJob(movie.path, TestCodecOptions(0, 0));
    ASSERT_TRUE(InstallTestCodec());
    codecDelayMs = 5;
    framesWritten.store(0); // the count of the conversion before
    ASSERT_TRUE(StartJob());
    // Twelve frames carry 12 * 3528 = 42336 bytes of sound, so the stop comes after the switch
    // size has been passed more than once.
    ASSERT_TRUE(WaitFor([] { return framesWritten.load() >= 12; }, 20000))
        << framesWritten.load() << " frames";
    conversionWorker.Stop();
    EXPECT_EQ(conversionJob.result.load(), 0);
    OpenDmlFacts facts = OpenDmlFactsOf(target);
    EXPECT_TRUE(facts.whole);
    EXPECT_EQ(facts.videoFrames, conversionJob.outcome.framesKept);
    EXPECT_GE(facts.videoFrames, 12u);
    EXPECT_LT(facts.videoFrames, 200u);
    ExpectOpenDmlFrames(movie, target, facts.videoFrames, true);

    // A frame that cannot be compressed, past the first RIFF chunk.
    PrepareJob(movie.path, TestCodecOptions(0, 0));
    RemoveTestCodec();
    ASSERT_TRUE(InstallTestCodec());
    // Frames 0 to 8 are written, nine in all. Their 31752 bytes of sound already exceed the 16384
    // byte switch.
    codecFailFrom = 9;
    ConvertHere();
    EXPECT_EQ(conversionJob.result.load(), static_cast<int32_t>(ConversionResult::TargetWriteFailed));
    EXPECT_EQ(conversionJob.outcome.framesKept, 9u);
    facts = OpenDmlFactsOf(target);
    EXPECT_TRUE(facts.whole);
    EXPECT_EQ(facts.videoFrames, 9u);
    ExpectOpenDmlFrames(movie, target, 9, true);

    // A frame that cannot be decoded.
    PrepareJob(movie.path, FullFramesOptions());
    // Counted from 1, so the seventeenth frame fails and 16 are kept, whereas the codec's limit of
    // 9 above left nine.
    SetEnvironmentVariableA("LQ_BINK_FAIL_FRAME", "17");
    ConvertHere();
    SetEnvironmentVariableA("LQ_BINK_FAIL_FRAME", nullptr);
    EXPECT_EQ(conversionJob.result.load(), static_cast<int32_t>(ConversionResult::SourceReadFailed));
    EXPECT_EQ(conversionJob.outcome.framesKept, 16u);
    facts = OpenDmlFactsOf(target);
    EXPECT_TRUE(facts.whole);
    EXPECT_EQ(facts.videoFrames, 16u);
    ExpectOpenDmlFrames(movie, target, 16, false);
}

TEST_F(ConversionWorkerTest, AMovieUnderTheLimitIsWrittenAsItAlwaysWas) {
    TestMovie movie = WriteMovie("short", 32, 8, 20, 25, 1, {3528});
    ASSERT_FALSE(movie.path.empty());
    PrepareJob(movie.path, FullFramesOptions());
    // Uses the AVI file interface's sink directly, without the choice made by ChosenAviSink. It
    // has the same target settings and options as the sink of the second run, so the two files can
    // be compared byte for byte.
    AviSink today(jobTarget, jobOptions, true);
    conversionJob.sink = &today;
    stopRequested.store(false);
    ConvertMovie(conversionJob);
    // Read before the second PrepareJob, which sets a new target and whose conversion writes the
    // other file of the comparison.
    const std::vector<uint8_t> expected = FileBytes(target);
    ASSERT_FALSE(expected.empty());
    PrepareJob(movie.path, FullFramesOptions());
    // Builds the choosing sink and points the job at it, so the job no longer refers to the local
    // sink when that goes out of scope.
    ConvertHere();
    EXPECT_EQ(conversionJob.result.load(), 0);
    EXPECT_TRUE(FileBytes(target) == expected) << "the AVI file interface's file, byte for byte";
}
