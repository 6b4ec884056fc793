// Image sequences and WAV files from movies of the stand-in's own container, converted in this
// process under Wine and read back: every image against the movie's frame, the WAV sample for
// sample, the facts file, and what is left after a write failure and after a stop.
#include <gtest/gtest.h>

#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>
#include "../support/MovieFixtures.h"
#include "SequenceSink.h"
#include "TargetFile.h"
#include "TemporaryName.h"
#include "TgaHeader.h"
#include "ConversionWorker.h"
#include "FrameSink.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace {

// The job of every conversion here; the tests stop it and read its counters.
ConversionJob conversionJob;
// References into the shared job, so a store here is what a running conversion sees. The job
// outlives each test, so every test that uses it clears stopRequested before converting.
std::atomic<bool>& stopRequested = conversionJob.stopRequested;
std::atomic<int32_t>& progressPercent = conversionJob.progressPercent;
std::atomic<uint32_t>& framesWritten = conversionJob.framesWritten;

// Samples a second, bits a sample and channels. Functions that take it by pointer read null as a
// movie without sound.
struct Sound {
    uint32_t rate, bits, channels;
};

// What the converted files are compared with: for each frame its pixels as blue, green, red bytes,
// and its own chunk of sound. The tests take an empty path to mean that no movie was written.
struct TestMovie {
    std::string path;
    uint32_t width, height;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<std::vector<uint8_t>> audio;
};

std::string TempFolder(const char* stem) {
    static int serial = 0;
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    char path[MAX_PATH * 2];
    // The process id and the serial number keep the folders of parallel runs and of tests with the
    // same stem apart. GetTempPathA's result already ends in a backslash, so none is added.
    snprintf(path, sizeof path, "%slq-seq-%lu-%d-%s", base, GetCurrentProcessId(), serial++, stem);
    CreateDirectoryA(path, nullptr);
    return path;
}

// Frames whose rows, columns and channels all differ; audio of a varying whole number of samples.
TestMovie WriteMovie(const std::string& folder, uint32_t width, uint32_t height, uint32_t frames,
                     const Sound* sound) {
    TestMovie movie;
    movie.path = folder + "\\movie.bik";
    movie.width = width;
    movie.height = height;
    MovieHeader header = {};
    header.width = width;
    header.height = height;
    // 15/2 is 7.5 frames a second, a rate that only a numerator and a divisor together can give,
    // so dropping the divisor anywhere would show in the facts file.
    header.rateNum = 15;
    header.rateDiv = 2;
    if (sound) {
        header.audioRate = sound->rate;
        header.audioBits = sound->bits;
        header.audioChannels = sound->channels;
    }
    // Bytes of one sample over all channels, 4 for 16-bit stereo. A frame's sound is rate * 2 / 15
    // samples give or take at most 11: at 22050 Hz frame 1 has 2940 + 14 - 11 = 2943 samples,
    // 11772 bytes.
    const uint32_t block = sound ? sound->bits / 8 * sound->channels : 0;
    FixtureMovie written = WriteFixtureMovie(
        movie.path, header, frames,
        [&](uint32_t f) {
            // In a movie 33 pixels wide, byte 100 of frame 2 lies in row 1, channel 1: 700 + 29 +
            // 106 + 85 = 920, stored as 920 - 768 = 152.
            std::vector<uint8_t> pixels(width * height * 3);
            for (size_t i = 0; i < pixels.size(); i++)
                pixels[i] = static_cast<uint8_t>(i * 7 + (i / 3 / width) * 29 + f * 53 + (i % 3) * 85);
            return pixels;
        },
        [&](uint32_t f) {
            // About a frame's share of the sound at 15/2 frames a second, some samples more or less.
            std::vector<uint8_t> audio(sound ? block * (sound->rate * 2 / 15 + f * 37 % 23 - 11) : 0);
            for (size_t b = 0; b < audio.size(); b++)
                audio[b] = static_cast<uint8_t>(b * 5 + f * 11);
            return audio;
        });
    // The path, pixels and sound are taken from what the fixture reports as written, so the
    // comparisons later rest on the movie file and not on a second calculation.
    movie.path = written.path;
    movie.frames = written.frames;
    movie.audio = written.audio;
    return movie;
}

// Returns nothing for a missing, unreadable or empty file alike, so callers treat empty as not
// there. Only reading is shared, so the open also fails while some handle still has the file open
// for writing.
std::vector<uint8_t> Bytes(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    LARGE_INTEGER size;
    GetFileSizeEx(file, &size);
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // One read has to deliver the whole file. After a short read the bytes are dropped, so that a
    // half-read file is not compared as if it were whole.
    if (!bytes.empty() && (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size()))
        bytes.clear();
    CloseHandle(file);
    return bytes;
}

// True for a folder as well as for a file.
bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Widens byte by byte, which is right for ASCII paths only.
std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// Sorted, because the order in which the system lists a folder depends on the file system.
// Subfolders are listed too, so a working folder left behind shows up as well.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (strcmp(data.cFileName, ".") && strcmp(data.cFileName, "..")) names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// How many of the movie's first frames the folder holds as images equal to them; -1 when an
// image differs or cannot be read, or when images go on past a missing one.
int MatchingImages(const TestMovie& movie, const SequenceTarget& target, uint32_t frames) {
    uint32_t found = 0;
    for (uint32_t f = 0; f < frames; f++) {
        // `frames` has to be the movie's count and not the number kept, since the path is made
        // from it and the search for images past a gap runs up to it.
        const std::vector<uint8_t> file = Bytes(ImagePath(target, f, frames));
        if (file.empty()) {
            for (uint32_t g = f + 1; g < frames; g++)
                if (Exists(ImagePath(target, g, frames))) return -1;
            break;
        }
        const std::vector<uint8_t>& want = movie.frames[f];
        // A TGA holds the frame's bytes as they are behind its header, so the file can be compared
        // byte for byte. A PNG has to be decoded first.
        if (target.format == OutputFormat::Tga) {
            uint8_t header[TgaHeaderSize];
            BuildTgaHeader(header, movie.width, movie.height, true);
            if (file.size() != TgaHeaderSize + want.size() || memcmp(file.data(), header, TgaHeaderSize) ||
                memcmp(file.data() + TgaHeaderSize, want.data(), want.size()))
                return -1;
        } else {
            int w = 0, h = 0, n = 0;
            uint8_t* rgb = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 0);
            bool same =
                rgb && w == static_cast<int>(movie.width) && h == static_cast<int>(movie.height) && n == 3;
            // The decoder gives red, green, blue and the movie holds blue, green, red, so frame
            // bytes 10, 20, 30 must come back as 30, 20, 10. `same` is tested before each access,
            // so a failed decode, where `rgb` is null, is not indexed.
            for (size_t i = 0; same && i < want.size(); i += 3)
                same = rgb[i] == want[i + 2] && rgb[i + 1] == want[i + 1] && rgb[i + 2] == want[i];
            stbi_image_free(rgb);
            if (!same) return -1;
        }
        found++;
    }
    return static_cast<int>(found);
}

// Little-endian: 24 08 00 00 reads as 0x824, or 2084. The top byte is made unsigned before the
// shift, as a value of 0x80 or more would not fit a signed int there.
uint32_t Get32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The WAV holds exactly the sound of the movie's first `frames` frames, in the movie's format,
// with sizes that agree with the file.
::testing::AssertionResult WavHolds(const TestMovie& movie, const SequenceTarget& target, const Sound& sound,
                                    uint32_t frames) {
    const std::vector<uint8_t> wav = Bytes(WavPath(target));
    std::vector<uint8_t> want;
    for (uint32_t f = 0; f < frames; f++)
        want.insert(want.end(), movie.audio[f].begin(), movie.audio[f].end());
    if (wav.size() < 44) return ::testing::AssertionFailure() << "no WAV header: " << wav.size() << " bytes";
    const uint32_t block = sound.bits / 8 * sound.channels;
    // The body of a PCM fmt chunk, written out by hand: tag 1, channels, rate, bytes a second,
    // block size, bits. For 22050 Hz 16-bit stereo the rate is 22 56 00 00 and the 88200 bytes a
    // second are 88 58 01 00.
    const uint8_t fmt[16] = {1,
                             0,
                             static_cast<uint8_t>(sound.channels),
                             0,
                             static_cast<uint8_t>(sound.rate),
                             static_cast<uint8_t>(sound.rate >> 8),
                             static_cast<uint8_t>(sound.rate >> 16),
                             0,
                             static_cast<uint8_t>(sound.rate * block),
                             static_cast<uint8_t>((sound.rate * block) >> 8),
                             static_cast<uint8_t>((sound.rate * block) >> 16),
                             0,
                             static_cast<uint8_t>(block),
                             0,
                             static_cast<uint8_t>(sound.bits),
                             0};
    // Within the file, since anything shorter than 44 bytes was turned away above. The offsets
    // here hold for the plain header only, with fmt at 12 and data at 36.
    const uint32_t data = Get32(&wav[40]);
    if (memcmp(&wav[0], "RIFF", 4) || memcmp(&wav[8], "WAVEfmt ", 8) || Get32(&wav[16]) != 16 ||
        memcmp(&wav[20], fmt, 16) || memcmp(&wav[36], "data", 4))
        return ::testing::AssertionFailure() << "not a PCM WAV header of the movie's format";
    // The RIFF size leaves out its own first 8 bytes, and odd data is followed by a pad byte that
    // the data size does not count. With 1459 bytes of sound the file has 44 + 1459 + 1 = 1504
    // bytes and the RIFF size is 1496.
    if (Get32(&wav[4]) + 8 != wav.size() || 44 + data + (data & 1) != wav.size())
        return ::testing::AssertionFailure() << "sizes disagree with the file: RIFF " << Get32(&wav[4])
                                             << ", data " << data << ", file " << wav.size();
    if (data != want.size() || memcmp(&wav[44], want.data(), want.size()))
        return ::testing::AssertionFailure() << "sound differs: " << data << " bytes, want " << want.size();
    return ::testing::AssertionSuccess();
}

struct Converted {
    ConversionResult result;
    SinkReport report;
};

// The conversion as the console program runs it, on this thread, into a SequenceSink.
Converted Convert(const std::string& movie, const SequenceTarget& target) {
    SequenceSink sink(target);
    // The job is reused by all tests, so the old result is cleared before the run. The sink lives
    // only in this function, so the job's pointer to it is dropped before returning, and the
    // report is read while the sink still exists.
    conversionJob.sourcePath = movie;
    conversionJob.sink = &sink;
    conversionJob.result.store(0);
    ConvertMovie(conversionJob);
    conversionJob.sink = nullptr;
    return Converted{static_cast<ConversionResult>(conversionJob.result.load()), sink.Report()};
}

// Empty when there is no facts file.
std::string Facts(const SequenceTarget& target) {
    const std::vector<uint8_t> b = Bytes(FactsPath(target));
    return std::string(b.begin(), b.end());
}

} // namespace

TEST(SequenceConversion, ImagesEqualTheFramesAndTheWavTheSound) {
    // The cases mix 8 and 16 bits, one and two channels, no sound (null), images down to a single
    // pixel, odd widths, and several thread counts including 0.
    const Sound mono8 = {11025, 8, 1}, stereo16 = {22050, 16, 2}, mono16 = {8000, 16, 1};
    struct Case {
        OutputFormat format;
        uint32_t width, height, frames;
        const Sound* sound;
        unsigned threads;
    } cases[] = {
        {OutputFormat::Png, 33, 17, 12, &stereo16, 3}, {OutputFormat::Png, 1, 1, 3, nullptr, 1},
        {OutputFormat::Png, 7, 5, 9, &mono8, 0},       {OutputFormat::Tga, 31, 9, 11, &mono16, 2},
        {OutputFormat::Tga, 2, 3, 4, nullptr, 0},      {OutputFormat::Wav, 5, 5, 7, &mono8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(OutputFormatName(c.format)) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        const std::string folder = TempFolder(OutputFormatName(c.format));
        const TestMovie movie = WriteMovie(folder, c.width, c.height, c.frames, c.sound);
        ASSERT_FALSE(movie.path.empty());
        SequenceTarget target;
        target.folder = Wide(folder);
        target.base = L"m";
        target.format = c.format;
        target.threads = c.threads;
        stopRequested.store(false);
        const Converted got = Convert(movie.path, target);
        EXPECT_EQ(got.result, ConversionResult::None) << got.report.systemError;
        EXPECT_EQ(got.report.failure, SinkFailure::None);
        EXPECT_EQ(got.report.framesKept, c.frames);
        EXPECT_EQ(framesWritten.load(), c.frames);
        EXPECT_EQ(progressPercent.load(), 100);

        // The exact content the folder must end up with, the movie included as it lies in the same
        // place. A temporary file, a hold or a working folder left over fails the comparison.
        std::vector<std::string> want = {"movie.bik"};
        if (c.format != OutputFormat::Wav) {
            EXPECT_EQ(MatchingImages(movie, target, c.frames), static_cast<int>(c.frames));
            for (uint32_t f = 0; f < c.frames; f++) {
                char name[32];
                // The name is spelled out here without ImagePath, so that a change in how images
                // are named fails the test and does not pass unseen on both sides.
                snprintf(name, sizeof name, "m_%04u.%s", f, c.format == OutputFormat::Tga ? "tga" : "png");
                want.push_back(name);
            }
            want.push_back("m.txt");
            const std::string ext = c.format == OutputFormat::Tga ? "tga" : "png";
            // The text is compared whole, so the order of the lines and their CR LF endings count.
            // The images line holds the literal pattern m_%04d and not a number.
            std::string facts =
                "movie=movie.bik\r\nimages=m_%04d." + ext + "\r\nframes=" + std::to_string(c.frames) +
                "\r\nmovie_frames=" + std::to_string(c.frames) +
                "\r\nrate=15/2\r\nsize=" + std::to_string(c.width) + "x" + std::to_string(c.height) + "\r\n";
            if (c.sound)
                facts += "wav=m.wav\r\nsound=PCM " + std::to_string(c.sound->rate) + " Hz, " +
                         std::to_string(c.sound->bits) + "-bit, " + std::to_string(c.sound->channels) +
                         " channel" + (c.sound->channels == 1 ? "" : "s") + "\r\n";
            else
                facts += "sound=none\r\n";
            EXPECT_EQ(Facts(target), facts);
        }
        if (c.sound) {
            EXPECT_TRUE(WavHolds(movie, target, *c.sound, c.frames));
            want.push_back("m.wav");
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(Listing(folder), want);
    }
}

TEST(SequenceConversion, CompleteOnlyWithEveryImageTheFactsAndTheSound) {
    const Sound sound = {8000, 8, 1};
    const std::string folder = TempFolder("complete");
    const TestMovie movie = WriteMovie(folder, 9, 7, 5, &sound);
    SequenceTarget target;
    target.folder = Wide(folder);
    target.base = L"m";
    target.format = OutputFormat::Tga;
    TargetShape shape = {};
    shape.width = 9;
    shape.height = 7;
    shape.rate = 15;
    shape.divisor = 2;
    shape.frames = 5;
    shape.sound = true;
    shape.pcm = MakePcmFormat(8000, 8, 1);
    // The most WriteMovie gives a frame at this rate: 8000 * 2 / 15 = 1066 samples and 11 more,
    // 1077 bytes at one byte a sample.
    shape.frameSoundMost = 8000 * 2 / 15 + 11;
    // Copies that differ from the right shape in a single field each, so a refusal can only be due
    // to the frame count or to the sound.
    TargetShape longer = shape, silent = shape;
    longer.frames = 6;
    silent.sound = false;
    EXPECT_FALSE(SequenceComplete(target, shape)); // nothing yet
    stopRequested.store(false);
    ASSERT_EQ(Convert(movie.path, target).report.framesKept, 5u);
    EXPECT_TRUE(SequenceComplete(target, shape));
    EXPECT_FALSE(SequenceComplete(target, longer)); // another movie of more frames
    EXPECT_FALSE(SequenceComplete(target, silent));
    // Each part missing or damaged makes it a partial one.
    const std::vector<uint8_t> wav = Bytes(WavPath(target));
    // Rewrites the WAV one byte short, so the sizes in its header no longer agree with the file.
    // The handle is closed before the check, because it shares nothing and would keep others from
    // opening the file.
    HANDLE cut = CreateFileW(WavPath(target).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(cut, wav.data(), static_cast<DWORD>(wav.size() - 1), &written, nullptr);
    CloseHandle(cut);
    EXPECT_FALSE(SequenceComplete(target, shape));
    ASSERT_TRUE(DeleteFileW(WavPath(target).c_str()));
    EXPECT_FALSE(SequenceComplete(target, shape));
    // Converting again makes the sequence whole, so the next damage is the only one when it is
    // checked.
    ASSERT_EQ(Convert(movie.path, target).report.framesKept, 5u);
    // An image from the middle of the five, so a check of just the first and the last would not
    // notice it.
    ASSERT_TRUE(DeleteFileW(ImagePath(target, 3, 5).c_str()));
    EXPECT_FALSE(SequenceComplete(target, shape));
    ASSERT_EQ(Convert(movie.path, target).report.framesKept, 5u);
    ASSERT_TRUE(DeleteFileW(FactsPath(target).c_str()));
    EXPECT_FALSE(SequenceComplete(target, shape));
    // The facts file deleted above is still missing, and a WAV alone is complete without it.
    target.format = OutputFormat::Wav;
    ASSERT_EQ(Convert(movie.path, target).report.framesKept, 5u);
    EXPECT_TRUE(SequenceComplete(target, shape));
}

TEST(SequenceConversion, AFailedImageKeepsTheFramesBeforeItAndSoundAsLong) {
    // An image that cannot be created (a folder has its name) fails the conversion there.
    const Sound sound = {22050, 16, 2};
    for (unsigned threads : {0u, 4u}) {
        for (OutputFormat format : {OutputFormat::Png, OutputFormat::Tga}) {
            SCOPED_TRACE(std::string(OutputFormatName(format)) + " threads " + std::to_string(threads));
            const std::string folder = TempFolder("fail");
            const TestMovie movie = WriteMovie(folder, 40, 30, 30, &sound);
            ASSERT_FALSE(movie.path.empty());
            SequenceTarget target;
            target.folder = Wide(folder);
            target.base = L"m";
            target.format = format;
            target.threads = threads;
            // The images are written into a folder of their own beside the sequence's first.
            SequenceTarget aside = target;
            // Spelled out, and it has to match the folder the sink works in for the base name m.
            // If that name changes, nothing blocks image 6 and the conversion succeeds.
            aside.folder = target.folder + L"\\~m.lumerin-part";
            ASSERT_TRUE(CreateDirectoryW(aside.folder.c_str(), nullptr));
            ASSERT_TRUE(CreateDirectoryW(ImagePath(aside, 6, 30).c_str(), nullptr));
            stopRequested.store(false);
            const Converted got = Convert(movie.path, target);
            EXPECT_EQ(got.result, ConversionResult::TargetWriteFailed);
            EXPECT_EQ(got.report.failure, SinkFailure::Write);
            EXPECT_NE(got.report.systemError, 0u);
            // Images 0 to 5 come before the blocked one. With four threads later images may
            // already be encoded by then, but they do not count, because the kept frames must have
            // no gap.
            EXPECT_EQ(got.report.framesKept, 6u);
            // The blocking folder goes only after the conversion has ended, and before the folder
            // around it, since RemoveDirectoryW takes empty folders only.
            RemoveDirectoryW(ImagePath(aside, 6, 30).c_str());
            RemoveDirectoryW(aside.folder.c_str());
            // Searching up to 30 also proves that none of the images after the blocked one got
            // into place, as any of them would turn the result into -1.
            EXPECT_EQ(MatchingImages(movie, target, 30), 6);
            EXPECT_TRUE(WavHolds(movie, target, sound, 6));
            std::string frames;
            EXPECT_TRUE(FactValue(Facts(target), "frames", &frames));
            EXPECT_EQ(frames, "6");
            EXPECT_FALSE(Exists(WavPath(target) + L".part"));
        }
    }
}

TEST(SequenceConversion, SoundThatMayPass4GiBGetsRoomForRf64AndTheCutBackKeepsIt) {
    // Sound of a movie that fits gets the 44-byte header; of one that may pass 4 GiB (over 18 h
    // of 8000 bytes a second), the RIFF header whose JUNK becomes ds64 past 4 GiB. Either WAV is
    // cut back to the six frames before an image that cannot be written.
    const PcmFormat pcm = MakePcmFormat(8000, 8, 1);
    const struct {
        const char* what;
        uint32_t frames;
        size_t header;
    } cases[] = {{"ten frames", 10, 44}, {"twenty million frames", 20000000, 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = TempFolder("rf64");
        SequenceTarget target;
        target.folder = Wide(folder);
        target.base = L"m";
        target.format = OutputFormat::Tga;
        target.threads = 1;
        SequenceTarget aside = target;
        aside.folder = target.folder + L"\\~m.lumerin-part";
        ASSERT_TRUE(CreateDirectoryW(aside.folder.c_str(), nullptr));
        // The movie's count goes into the path here too, so that the blocked name is the very one
        // the sink will use for image 6.
        ASSERT_TRUE(CreateDirectoryW(ImagePath(aside, 6, c.frames).c_str(), nullptr));
        // The sink is driven by hand, without a movie file: only this description makes it expect
        // twenty million frames.
        SinkMovie about = {};
        about.sourcePath = "movie.bik";
        about.width = 4;
        about.height = 2;
        about.rate = 30;
        about.divisor = 1;
        about.frameCount = c.frames;
        about.hasAudio = true;
        about.audio = pcm;
        // At 600 bytes a frame at most, ten frames come to 6,000 bytes, while twenty million come
        // to 12,000,000,000, well past the 4,294,967,296 of 4 GiB.
        about.audioFrameMost = 600;
        SequenceSink sink(target);
        ASSERT_TRUE(sink.Begin(about));
        // A frame's sound of 4 GiB stops the plain header only.
        EXPECT_EQ(sink.Fits(0xFFFFFFFFu), c.header == 80);
        const std::vector<uint8_t> pixels(4 * 2 * 3, 0x31);
        std::vector<uint8_t> sound;
        std::vector<uint8_t> audio;
        uint32_t handed = 0;
        for (uint32_t f = 0; f < 40; f++) {
            audio.assign(533 + f, static_cast<uint8_t>(f * 13 + 1)); // odd counts: a pad byte
            // Only the first six frames belong in the WAV. The sound of later ones may be handed
            // over before the failure is seen and has to be cut off again.
            if (f < 6) sound.insert(sound.end(), audio.begin(), audio.end());
            // The frame only points at the pixels and the sound. `audio` is refilled on the next
            // pass, so its pointer is good just until WriteFrame has returned.
            SinkFrame frame = {f, pixels.data(), audio.data(), static_cast<uint32_t>(audio.size())};
            ASSERT_TRUE(sink.Fits(frame.audioBytes));
            if (!sink.WriteFrame(frame)) break;
            handed++;
        }
        sink.Finish();
        RemoveDirectoryW(ImagePath(aside, 6, c.frames).c_str());
        RemoveDirectoryW(aside.folder.c_str());
        // Frames after the failed image are handed while its encoder works, or, on a loaded
        // machine, frame 6's own hand-over may already see it fail: either way 6 are kept.
        EXPECT_GE(handed, 6u);
        EXPECT_EQ(sink.Report().framesKept, 6u);
        EXPECT_EQ(sink.Report().failure, SinkFailure::Write);

        // The header written independently of the writer: plain, or RIFF, JUNK of ds64's 28
        // bytes, the same fmt chunk, data.
        uint8_t plain[WavHeaderBytes];
        BuildWavHeader(pcm, static_cast<uint32_t>(sound.size()), plain);
        std::vector<uint8_t> want(plain, plain + sizeof plain);
        // The six frames have 533 to 538 bytes, 3213 in all, so one pad byte follows: 44 + 3213 +
        // 1 = 3258 bytes with the plain header, 80 + 3213 + 1 = 3294 with the longer one.
        const uint64_t size = c.header + sound.size() + (sound.size() & 1);
        if (c.header == 80) {
            want.assign(
                {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'J', 'U', 'N', 'K', 28, 0, 0, 0});
            // The RIFF size goes into bytes 4 to 7, lowest byte first: 3294 - 8 = 3286 is 0xCD6,
            // stored as D6 0C 00 00.
            for (int i = 0; i < 4; i++)
                want[4 + i] = static_cast<uint8_t>((size - 8) >> (8 * i));
            // The 20 bytes so far, 28 of empty JUNK and the 32 taken from the plain header make
            // the 80. The data size among those 32 is already right, since the sound is far below
            // 4 GiB.
            want.resize(want.size() + 28, 0);
            want.insert(want.end(), plain + 12, plain + 44); // fmt and the data chunk's header
        }
        want.insert(want.end(), sound.begin(), sound.end());
        if (sound.size() & 1) want.push_back(0);
        ASSERT_EQ(want.size(), size);
        EXPECT_TRUE(Bytes(WavPath(target)) == want)
            << "the WAV is not the header of " << c.header << " bytes and the six frames' sound ("
            << Bytes(WavPath(target)).size() << " bytes, want " << size << ")";
        EXPECT_FALSE(Exists(TemporaryPathFor(WavPath(aside))));
    }
}

TEST(SequenceConversion, AStopKeepsWholeImagesAndTheirSound) {
    const Sound sound = {11025, 8, 2};
    const std::string folder = TempFolder("stop");
    // Long enough that the stop falls in the middle. Were the conversion over before the stop
    // arrived, the check that fewer than 400 frames were kept would fail.
    const uint32_t frames = 400;
    const TestMovie movie = WriteMovie(folder, 160, 120, frames, &sound);
    ASSERT_FALSE(movie.path.empty());
    SequenceTarget target;
    target.folder = Wide(folder);
    target.base = L"m";
    target.format = OutputFormat::Png;
    target.threads = 2;
    stopRequested.store(false);
    // The counter still holds the last conversion's value, and without this the wait below could
    // end before the first image.
    framesWritten.store(0);
    Converted got = {};
    // `got` is written by the other thread and read only after the join, so it needs no lock.
    std::thread conversion([&] { got = Convert(movie.path, target); });
    // Stopped once a few images are there, long before the last.
    const DWORD start = GetTickCount();
    // The difference of two unsigned tick counts stays right even when the counter wraps round to
    // 0 between them.
    while (framesWritten.load() < 5 && GetTickCount() - start < 60000)
        Sleep(1);
    const uint32_t seen = framesWritten.load();
    stopRequested.store(true);
    conversion.join();
    // Checked only after the join: a failed ASSERT returns from the test at once, and destroying a
    // thread that has not been joined ends the whole program.
    ASSERT_GE(seen, 5u) << "waited 60 s for five images";
    // A stop that was asked for is no failure, so only the kept count tells it from a full
    // conversion.
    EXPECT_EQ(got.result, ConversionResult::None);
    const uint32_t keptFrames = got.report.framesKept;
    // Images handed to the encoders before the stop are written too.
    ASSERT_GE(keptFrames, seen);
    ASSERT_LT(keptFrames, frames);
    EXPECT_EQ(MatchingImages(movie, target, frames), static_cast<int>(keptFrames));
    EXPECT_TRUE(WavHolds(movie, target, sound, keptFrames));
    std::string kept;
    EXPECT_TRUE(FactValue(Facts(target), "frames", &kept));
    EXPECT_EQ(kept, std::to_string(keptFrames));
    stopRequested.store(false);
}

TEST(SequenceConversion, FailuresBeforeTheFirstFrame) {
    const std::string folder = TempFolder("early");
    SequenceTarget target;
    target.folder = Wide(folder);
    target.base = L"m";
    target.format = OutputFormat::Png;
    stopRequested.store(false);
    EXPECT_EQ(Convert(folder + "\\missing.bik", target).result, ConversionResult::SourceOpenFailed);

    // A WAV of a movie without sound.
    const TestMovie silent = WriteMovie(folder, 8, 8, 3, nullptr);
    target.format = OutputFormat::Wav;
    {
        SequenceSink sink(target);
        // A job and sink of its own, because the helper Convert gives back only a result and a
        // report, while NoSound has to be asked of the sink itself.
        ConversionJob job;
        job.sourcePath = silent.path;
        job.sink = &sink;
        ConvertMovie(job);
        EXPECT_EQ(job.result.load(), static_cast<int32_t>(ConversionResult::TargetWriteFailed));
        EXPECT_TRUE(sink.NoSound());
    }
    // A folder that does not exist: nothing is written anywhere.
    const Sound sound = {8000, 8, 1};
    // Written under the same name as the silent movie, which is why the listing at the end still
    // expects a single file.
    const TestMovie loud = WriteMovie(folder, 8, 8, 3, &sound);
    // Two levels are missing, which gives the path-not-found error. The listing at the end shows
    // that not even the outer one was created.
    target.folder = Wide(folder + "\\no\\such");
    target.format = OutputFormat::Png;
    const Converted got = Convert(loud.path, target);
    EXPECT_EQ(got.result, ConversionResult::TargetWriteFailed);
    EXPECT_EQ(got.report.failure, SinkFailure::Create);
    EXPECT_EQ(got.report.systemError, static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(got.report.framesKept, 0u);
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"movie.bik"}));
}

TEST(SequenceConversion, TheNameIsHeldByAFileOfTheProgramsOwnNeverTheUsers) {
    const std::string folder = TempFolder("hold");
    const Sound sound = {8000, 16, 1};
    const TestMovie movie = WriteMovie(folder, 8, 8, 3, &sound);
    ASSERT_FALSE(movie.path.empty());
    // The user's own m.lock beside the sequence.
    const std::string users = "the user's own m.lock";
    const std::wstring lock = Wide(folder + "\\m.lock");
    HANDLE file =
        CreateFileW(lock.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, users.data(), static_cast<DWORD>(users.size()), &written, nullptr));
    CloseHandle(file);
    stopRequested.store(false);
    for (OutputFormat format : {OutputFormat::Png, OutputFormat::Wav}) {
        SCOPED_TRACE(OutputFormatName(format));
        SequenceTarget target;
        target.folder = Wide(folder);
        target.base = L"m";
        target.format = format;
        const std::wstring holdPath = SequenceHoldPath(target);
        // A conversion of the name running in another process.
        {
            // Taken in this process, in place of a second one. It is released at the end of the
            // block, and the check that the file is gone follows right after.
            TargetHold other;
            ASSERT_EQ(other.Take(holdPath, TargetHold::GoneWhenReleased), 0u);
            // Listed with the hold already taken, so whatever the hold itself adds is in both
            // lists and only a change made by the refused run would show.
            const std::vector<std::string> before = Listing(folder);
            const Converted got = Convert(movie.path, target);
            EXPECT_EQ(got.result, ConversionResult::TargetBusy);
            EXPECT_EQ(got.report.failure, SinkFailure::TargetBusy);
            EXPECT_EQ(Listing(folder), before) << "nothing is touched";
        }
        EXPECT_FALSE(Exists(holdPath)) << "a hold goes with its holder";
        // What a run that died left under the hold's name is no hold.
        file = CreateFileW(holdPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
        const Converted got = Convert(movie.path, target);
        EXPECT_EQ(got.result, ConversionResult::None);
        EXPECT_EQ(got.report.framesKept, 3u);
        EXPECT_FALSE(Exists(holdPath));
        const std::vector<uint8_t> now = Bytes(lock);
        EXPECT_EQ(std::string(now.begin(), now.end()), users);
    }
}
