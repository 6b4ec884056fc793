// AviWriter against the platform's AVI file interface: files written here are read back
// through the same interface, and a compressor installed in this process checks what the
// compressing stream hands on.
#include <gtest/gtest.h>

#include <string.h>
#include <vector>
#include "AviTestSupport.h"
#include "AviWriter.h"
#include "AviLogic.h"

// A DibFrame whose padded bottom-up pixels are made from a seed.
static std::vector<uint8_t> MakeFrame(uint32_t width, uint32_t height, uint32_t seed) {
    // Each value holds for 16 pixels, or 48 equal bytes, so the frames also suit the run-length
    // compressor. The vector starts zeroed and the loops write only width * 3 bytes a row, so
    // padding stays 0: at width 321 that is 963 bytes written and one left.
    DibHeader header = MakeDibHeader(width, height);
    std::vector<uint8_t> frame(sizeof header + header.sizeImage);
    memcpy(frame.data(), &header, sizeof header);
    const uint32_t stride = DibRowStride(width);
    for (uint32_t row = 0; row < height; row++)
        for (uint32_t b = 0; b < width * 3; b++)
            frame[sizeof header + row * stride + b] = static_cast<uint8_t>(seed * 31 + row + (b / 3) / 16);
    return frame;
}

static const DibFrame& AsDib(const std::vector<uint8_t>& bytes) {
    // The result only refers to the vector's bytes, so the vector must stay alive and unresized
    // while it is used.
    return *reinterpret_cast<const DibFrame*>(bytes.data());
}

static std::vector<uint8_t> PixelsOf(const std::vector<uint8_t>& frame) {
    // Skips the 40-byte header. Row padding stays in, so comparisons cover it too.
    return std::vector<uint8_t>(frame.begin() + 40, frame.end());
}

static WAVEFORMATEX Pcm(uint32_t rate, uint16_t bits, uint16_t channels) {
    PcmFormat pcm = MakePcmFormat(rate, bits, channels);
    WAVEFORMATEX format;
    // Relies on PcmFormat beginning with the same 18 bytes as WAVEFORMATEX.
    memcpy(&format, &pcm, sizeof format);
    return format;
}

// Gives each test a writer between InitLibrary and ExitLibrary. Paths taken from NewPath are
// deleted at the end, even when an ASSERT leaves the test early.
class AviWriterTest : public ::testing::Test {
  protected:
    void SetUp() override { writer.InitLibrary(); }
    void TearDown() override {
        // Release comes first: it closes the file while the library is still initialised, and
        // Windows would not delete a file that is still held open. Tests that have already
        // released rely on a repeated call being harmless.
        writer.Release();
        writer.ExitLibrary();
        for (const std::string& path : paths)
            DeleteFileA(path.c_str());
    }
    std::string NewPath(const char* stem) {
        paths.push_back(TempAviPath(stem));
        return paths.back();
    }
    bool OpenVideo(const std::string& path, int32_t fps, int32_t width, int32_t height,
                   const AVICOMPRESSOPTIONS& options) {
        // The order matters: the file holds the video stream, and the compressed stream is made on
        // top of that. && stops at the first step that fails. Tests with sound add the audio
        // stream afterwards.
        return writer.OpenFile(path.c_str()) && writer.CreateVideoStream(fps, width, height) &&
               writer.CreateCompressedStream(width, height, options);
    }

    AviWriter writer;
    std::vector<std::string> paths;
};

TEST_F(AviWriterTest, NothingOpenRefusesWritesAndReleasesNothing) {
    std::vector<uint8_t> frame = MakeFrame(4, 2, 1);
    uint8_t audio[16] = {};
    EXPECT_FALSE(writer.WriteVideoFrame(AsDib(frame), 0));
    EXPECT_FALSE(writer.WriteAudio(audio, sizeof audio));
    // The casts choose between the char and wchar_t overloads, since a bare nullptr would be
    // ambiguous.
    EXPECT_FALSE(writer.OpenFile(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(writer.OpenFile(static_cast<const wchar_t*>(nullptr)));
    // Both opens were refused, so there is no file to hold a stream.
    EXPECT_FALSE(writer.CreateVideoStream(15, 4, 2));
    EXPECT_TRUE(writer.Release());
    EXPECT_TRUE(writer.Release());
    EXPECT_FALSE(writer.WriteVideoFrame(AsDib(frame), 0));
}

TEST_F(AviWriterTest, VideoOnlyRoundTrip) {
    const std::string path = NewPath("video");
    ASSERT_TRUE(OpenVideo(path, 15, 320, 240, FullFramesOptions()));
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t i = 0; i < 3; i++) {
        frames.push_back(MakeFrame(320, 240, i));
        ASSERT_TRUE(writer.WriteVideoFrame(AsDib(frames.back()), static_cast<int32_t>(i))) << i;
    }
    // Must come before ReadAvi, which needs the finished file.
    EXPECT_TRUE(writer.Release()); // every byte written is in the closed file
    EXPECT_TRUE(writer.Release()); // a second release finds nothing to close

    AviReadBack back = ReadAvi(path);
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.streamCount, 1u);
    ASSERT_TRUE(back.video.present);
    EXPECT_FALSE(back.audio.present);
    const AVISTREAMINFOA& info = back.video.info;
    EXPECT_EQ(info.fccType, streamtypeVIDEO);
    // Rate over scale is frames a second: 15 / 1.
    EXPECT_EQ(info.dwScale, 1u);
    EXPECT_EQ(info.dwRate, 15u);
    EXPECT_EQ(info.rcFrame.right, 320);
    EXPECT_EQ(info.rcFrame.bottom, 240);
    EXPECT_EQ(back.video.length, 3);
    ASSERT_GE(back.video.format.size(), 40u);
    BITMAPINFOHEADER format;
    memcpy(&format, back.video.format.data(), sizeof format);
    EXPECT_EQ(format.biWidth, 320);
    EXPECT_EQ(format.biHeight, 240);
    EXPECT_EQ(format.biBitCount, 24);
    EXPECT_EQ(format.biCompression, static_cast<DWORD>(BI_RGB));
    // 320 * 3 = 960 bytes is already a multiple of 4, so rows have no padding: 960 * 240 = 230400.
    EXPECT_EQ(format.biSizeImage, 230400u);
    ASSERT_EQ(back.video.samples.size(), 3u);
    for (size_t i = 0; i < 3; i++)
        EXPECT_TRUE(back.video.samples[i] == PixelsOf(frames[i])) << i;
    // 1000000 / 15 = 66666.67, so the stored duration is rounded to nearest, not cut off.
    EXPECT_EQ(FrameDurationOf(path), 66667u);
}

// Width 321: rows padded to 964 bytes. Audio: 22050 Hz 16-bit stereo, each frame's bytes after
// the previous frame's, counted in 4-byte samples.
TEST_F(AviWriterTest, PaddedRowsAndAudioRoundTrip) {
    const std::string path = NewPath("audio");
    ASSERT_TRUE(OpenVideo(path, 25, 321, 240, FullFramesOptions()));
    const WAVEFORMATEX format = Pcm(22050, 16, 2);
    ASSERT_TRUE(writer.CreateAudioStream(format));

    // At 25 frames a second one frame lasts 22050 / 25 = 882 samples, or 3528 bytes. The 0 stands
    // for a frame without sound, which WriteAudio must accept as a success.
    const uint32_t byteCounts[] = {3528, 3528, 3530, 0, 3524}; // 3530 ends in half a sample
    std::vector<uint8_t> expectedAudio;
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t i = 0; i < 5; i++) {
        frames.push_back(MakeFrame(321, 240, i));
        ASSERT_TRUE(writer.WriteVideoFrame(AsDib(frames.back()), static_cast<int32_t>(i)));
        std::vector<uint8_t> audio(byteCounts[i]);
        for (size_t b = 0; b < audio.size(); b++)
            audio[b] = static_cast<uint8_t>(b * 13 + i);
        ASSERT_TRUE(writer.WriteAudio(audio.data(), byteCounts[i])) << i;
        // Expects the writer to drop an incomplete last sample rather than carry it into the next
        // call: 3530 / 4 * 4 = 3528. In all, 882 + 882 + 882 + 0 + 881 = 3527 samples, or 14108
        // bytes.
        expectedAudio.insert(expectedAudio.end(), audio.begin(), audio.begin() + byteCounts[i] / 4 * 4);
    }
    EXPECT_EQ(writer.AudioSamplesWritten(), expectedAudio.size() / 4);
    writer.Release();

    AviReadBack back = ReadAvi(path);
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.streamCount, 2u);
    ASSERT_TRUE(back.video.present);
    ASSERT_TRUE(back.audio.present);
    EXPECT_EQ(back.video.info.dwRate, 25u);
    EXPECT_EQ(back.video.length, 5);
    BITMAPINFOHEADER videoFormat;
    ASSERT_GE(back.video.format.size(), sizeof videoFormat);
    memcpy(&videoFormat, back.video.format.data(), sizeof videoFormat);
    // 321 * 3 = 963 bytes, padded to 964.
    EXPECT_EQ(videoFormat.biSizeImage, 964u * 240);
    ASSERT_EQ(back.video.samples.size(), 5u);
    for (size_t i = 0; i < 5; i++)
        EXPECT_TRUE(back.video.samples[i] == PixelsOf(frames[i])) << i;

    const AVISTREAMINFOA& audio = back.audio.info;
    EXPECT_EQ(audio.fccType, streamtypeAUDIO);
    // Guards the division below. The quotient stays at samples a second even if the interface
    // reports a scaled pair.
    ASSERT_NE(audio.dwScale, 0u);
    EXPECT_EQ(audio.dwRate / audio.dwScale, 22050u);
    EXPECT_EQ(back.audio.length, static_cast<LONG>(expectedAudio.size() / 4));
    // The stream header as stored (the interface may rescale what it reports).
    std::vector<uint8_t> file = FileBytes(path);
    // Offset of dwLength in the audio stream's header. The other fields are read relative to it:
    // dwLength lies 32 bytes into the header, so 16 less is dwInitialFrames at 16, and 12 more is
    // dwSampleSize at 44.
    size_t lengthAt = 0;
    ASSERT_TRUE(FindStreamLengthField(file.data(), file.size(), FourCcAuds, &lengthAt));
    // Copies the bytes out because the offset need not be aligned for a uint32_t.
    auto word = [&](size_t at) {
        uint32_t v;
        memcpy(&v, &file[at], 4);
        return v;
    };
    EXPECT_EQ(word(lengthAt - 16), 1u);    // dwInitialFrames
    EXPECT_EQ(word(lengthAt - 12), 4u);    // dwScale
    // Bytes a second, 22050 * 4. Divided by the scale of 4 it gives the sample rate.
    EXPECT_EQ(word(lengthAt - 8), 88200u); // dwRate
    EXPECT_EQ(word(lengthAt), expectedAudio.size() / 4);
    EXPECT_EQ(word(lengthAt + 12), 4u); // dwSampleSize
    EXPECT_EQ(FrameDurationOf(path), 40000u);
    // 18 is the whole WAVEFORMATEX, including its cbSize field.
    ASSERT_EQ(back.audio.format.size(), 18u);
    EXPECT_EQ(memcmp(back.audio.format.data(), &format, 18), 0);
    ASSERT_EQ(back.audio.samples.size(), 1u);
    EXPECT_TRUE(back.audio.samples[0] == expectedAudio);
}

TEST_F(AviWriterTest, AudioWithoutWholeSamplesIsRefused) {
    const std::string path = NewPath("noblock");
    ASSERT_TRUE(OpenVideo(path, 15, 16, 16, FullFramesOptions()));
    // One channel of 4 bits is half a byte a sample, so no whole number of bytes can serve as the
    // sample size.
    EXPECT_FALSE(writer.CreateAudioStream(Pcm(8000, 4, 1)));
}

TEST_F(AviWriterTest, UnknownCompressorFailsTheCompressedStream) {
    const std::string path = NewPath("nocodec");
    AVICOMPRESSOPTIONS options = FullFramesOptions();
    options.fccHandler = mmioFOURCC('Z', 'Z', 'Z', '9');
    // The steps are called one by one instead of through OpenVideo, to show that the file and the
    // plain video stream succeed and only the compressed stream fails.
    ASSERT_TRUE(writer.OpenFile(path.c_str()));
    ASSERT_TRUE(writer.CreateVideoStream(15, 16, 16));
    EXPECT_FALSE(writer.CreateCompressedStream(16, 16, options));
    std::vector<uint8_t> frame = MakeFrame(16, 16, 0);
    // The plain video stream exists, yet frames are not written to it directly when the compressed
    // stream is lacking.
    EXPECT_FALSE(writer.WriteVideoFrame(AsDib(frame), 0));
    writer.Release();
    // The file stays, with its empty video stream.
    AviReadBack back = ReadAvi(path);
    EXPECT_TRUE(back.opened);
    EXPECT_EQ(back.video.length, 0);
}

TEST_F(AviWriterTest, InstalledCompressorGetsKeyFrameAndDataRateOptions) {
    ASSERT_TRUE(InstallTestCodec());
    // A key frame every 3 frames, and 102400 bytes a second.
    const AVICOMPRESSOPTIONS options = TestCodecOptions(3, 100 * 1024);

    const std::string path = NewPath("codec");
    ASSERT_TRUE(OpenVideo(path, 15, 64, 48, options));
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t i = 0; i < 7; i++) {
        frames.push_back(MakeFrame(64, 48, i));
        ASSERT_TRUE(writer.WriteVideoFrame(AsDib(frames.back()), static_cast<int32_t>(i))) << i;
    }
    // The compressing stream is closed before the compressor it uses is removed.
    EXPECT_TRUE(writer.Release()); // the compressed bytes all reached the file
    RemoveTestCodec();

    EXPECT_TRUE(codecLog.framesInfoSeen);
    EXPECT_EQ(codecLog.keyRate, 3);
    EXPECT_EQ(codecLog.dataRate, 100 * 1024);
    // With a key frame every 3, frames 0, 3 and 6 are asked for as key frames. The same pattern
    // must come back from the file's index below.
    EXPECT_EQ(codecLog.keyFramesAsked, (std::vector<bool>{true, false, false, true, false, false, true}));

    AviReadBack back = ReadAvi(path);
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.video.length, 7);
    ASSERT_GE(back.video.format.size(), 40u);
    BITMAPINFOHEADER format;
    memcpy(&format, back.video.format.data(), sizeof format);
    EXPECT_EQ(format.biCompression, TestCodec);
    EXPECT_EQ(back.video.keyFrames, (std::vector<bool>{true, false, false, true, false, false, true}));
    ASSERT_EQ(back.video.samples.size(), 7u);
    for (size_t i = 0; i < 7; i++) {
        // A frame is 64 * 48 * 3 = 9216 bytes and the limit is a quarter, 2304. MakeFrame gives 4
        // runs of 48 bytes a row, 192 runs in all, so run-length pairs stay far below it.
        EXPECT_LT(back.video.samples[i].size(), 64u * 48 * 3 / 4) << i; // really compressed
        EXPECT_TRUE(RunLengthDecode(back.video.samples[i]) == PixelsOf(frames[i])) << i;
    }
}

// The file is checked by its full path: a file chooser may change the current folder meanwhile.
TEST_F(AviWriterTest, RelativePathSurvivesAChangeOfFolder) {
    // The current folder belongs to the whole process, so it is saved here and put back before the
    // read-back.
    char before[MAX_PATH];
    GetCurrentDirectoryA(sizeof before, before);
    const std::string path = NewPath("relative");
    const std::string folder = path.substr(0, path.find_last_of('\\'));
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    ASSERT_TRUE(OpenVideo(name, 15, 16, 16, FullFramesOptions()));
    std::vector<uint8_t> frame = MakeFrame(16, 16, 0);
    EXPECT_TRUE(writer.WriteVideoFrame(AsDib(frame), 0));
    // The file was opened by its bare name. From here on that name would resolve to another
    // folder, while a write and the check in Release are still to come.
    SetCurrentDirectoryA("C:\\");
    EXPECT_TRUE(writer.WriteVideoFrame(AsDib(frame), 1));
    EXPECT_TRUE(writer.Release());
    SetCurrentDirectoryA(before);
    // Read through the full path, which proves that both frames went to the file in the first
    // folder.
    EXPECT_EQ(ReadAvi(path).video.length, 2);
}
