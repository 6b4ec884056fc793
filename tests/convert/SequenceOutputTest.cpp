// The image-sequence and WAV outputs' portable parts: names, the WAV header, the facts file, the
// parallel schedule, PNG encoding (read back with stb_image), the image encoders and the encoder
// pool.
#include "BatchLogic.h"
#include "EncoderPool.h"
#include "ImageEncoder.h"
#include "PngEncoder.h"
#include "SequenceLogic.h"
#include "TgaHeader.h"

#include <gtest/gtest.h>
#include <atomic>
#include <set>
#include <string.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

// Digits come from the last frame's number, frames - 1, with four as the least. 10000 frames end
// at 9999 and still fit four, 10001 end at 10000 and need five. Zero frames must give four too, so
// the subtraction must not wrap there.
TEST(SequenceNames, PaddedToFourDigitsOrTheLastFramesNumber) {
    struct Case {
        uint32_t frames;
        int digits;
    } cases[] = {{0, 4}, {1, 4}, {10000, 4}, {10001, 5}, {100000, 5}, {100001, 6}, {0xFFFFFFFFu, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(FrameNumberDigits(c.frames), c.digits) << c.frames;
    EXPECT_EQ(SequenceImageName("intro", 0, 4, "png"), "intro_0000.png");
    EXPECT_EQ(SequenceImageName("a b", 12345, 5, "tga"), "a b_12345.tga");
    EXPECT_EQ(SequenceImageName("x", 7, 6, "png"), "x_000007.png");
    EXPECT_EQ(SequencePattern("intro", 4, "png"), "intro_%04d.png");
    // The pattern is a printf format, so a percent sign in the name itself is doubled or it would
    // be read as a conversion.
    EXPECT_EQ(SequencePattern("100% m", 5, "tga"), "100%% m_%05d.tga");
    // Names of one sequence sort in frame order.
    const int d = FrameNumberDigits(10001);
    // Unpadded, m_10000 would sort before m_9999 because '1' comes before '9'. With the shared
    // width of five the comparison is m_09999 against m_10000.
    EXPECT_LT(SequenceImageName("m", 9999, d, "png"), SequenceImageName("m", 10000, d, "png"));
}

TEST(SequenceNames, OutputFormats) {
    OutputFormat f = OutputFormat::Avi;
    EXPECT_TRUE(ParseOutputFormat("PNG", &f));
    EXPECT_EQ(f, OutputFormat::Png);
    EXPECT_TRUE(ParseOutputFormat("tga", &f));
    EXPECT_EQ(f, OutputFormat::Tga);
    EXPECT_TRUE(ParseOutputFormat("Wav", &f));
    EXPECT_EQ(f, OutputFormat::Wav);
    // f holds Wav by now, so Avi here shows that the parser stored it and that it is not the
    // starting value.
    EXPECT_TRUE(ParseOutputFormat("avi", &f));
    EXPECT_EQ(f, OutputFormat::Avi);
    // Letter case is ignored but the whole word has to match: a prefix, a longer word and a
    // trailing space are all refused.
    for (const char* bad : {"", "pn", "pngx", "jpg", "png "})
        EXPECT_FALSE(ParseOutputFormat(bad, &f)) << bad;
}

// Reads a little-endian value. The top byte is cast before its shift because a uint8_t promotes to
// int, and 0x80 or more shifted by 24 would not fit a signed int.
static uint32_t Get32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

TEST(WavHeader, CanonicalPcmWithPadForOddData) {
    // 8-bit mono makes a block one byte, which is what allows an odd data size such as 1001.
    const PcmFormat pcm = MakePcmFormat(22050, 8, 1);
    uint8_t h[WavHeaderBytes];
    BuildWavHeader(pcm, 1001, h);
    EXPECT_EQ(memcmp(h, "RIFF", 4), 0);
    EXPECT_EQ(Get32(h + 4), 36u + 1001 + 1); // the pad byte counts in the RIFF chunk
    EXPECT_EQ(memcmp(h + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(Get32(h + 16), 16u);
    // The rate 22050 is 0x5622, stored low byte first. It appears twice because at one byte a
    // block the bytes a second equal the samples a second.
    const uint8_t fmt[16] = {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0};
    EXPECT_EQ(memcmp(h + 20, fmt, 16), 0);
    EXPECT_EQ(memcmp(h + 36, "data", 4), 0);
    // The data chunk gives its size without the pad byte, while the RIFF size and the file size
    // count it: 44 + 1001 + 1.
    EXPECT_EQ(Get32(h + 40), 1001u);
    EXPECT_EQ(WavFileBytes(1001), 44u + 1002);

    // Empty data takes no pad. The same array is used again, so each field checked below must
    // overwrite what the first header left.
    BuildWavHeader(MakePcmFormat(44100, 16, 2), 0, h);
    EXPECT_EQ(Get32(h + 4), 36u);
    EXPECT_EQ(Get32(h + 28), 44100u * 4); // bytes a second
    EXPECT_EQ(h[32], 4);                  // block
    EXPECT_EQ(h[34], 16);
    EXPECT_EQ(Get32(h + 40), 0u);
    EXPECT_LE(WavFileBytes(WavDataLimit) - 8, 0xFFFFFFFFull);     // still a 32-bit RIFF size
    EXPECT_LE(WavFileBytes(WavDataLimit - 1) - 8, 0xFFFFFFFFull); // odd: with its pad byte
}

TEST(Facts, RateAsReducedFractionCountsAndSound) {
    SequenceFacts f = {};
    f.movie = "intro.bik";
    f.images = "intro_%04d.png";
    f.frames = 120;
    f.movieFrames = 300;
    f.rate = 30000;
    // 30000 and 2002 share the factor 2, so the text below has 15000/1001.
    f.divisor = 2002;
    f.width = 641;
    f.height = 479;
    f.sound = true;
    f.pcm = MakePcmFormat(22050, 16, 2);
    f.wav = "intro.wav";
    const std::string text = FactsText(f);
    EXPECT_EQ(
        text,
        "movie=intro.bik\r\nimages=intro_%04d.png\r\nframes=120\r\nmovie_frames=300\r\n"
        "rate=15000/1001\r\nsize=641x479\r\nwav=intro.wav\r\nsound=PCM 22050 Hz, 16-bit, 2 channels\r\n");
    std::string v;
    ASSERT_TRUE(FactValue(text, "frames", &v));
    EXPECT_EQ(v, "120");
    ASSERT_TRUE(FactValue(text, "movie_frames", &v));
    EXPECT_EQ(v, "300");
    // "frame" is only the start of the key "frames", so a lookup has to match the whole key up to
    // the equals sign.
    EXPECT_FALSE(FactValue(text, "frame", &v));
    EXPECT_FALSE(FactValue(text, "missing", &v));

    f.sound = false;
    // A zero rate over 2002 reduces to 0/1. With sound off, the size line is followed directly by
    // sound=none: no wav line is written although f.wav is still set.
    f.rate = 0;
    EXPECT_NE(FactsText(f).find("rate=0/1\r\nsize=641x479\r\nsound=none\r\n"), std::string::npos);
    uint32_t n, d;
    ReduceRate(25, 1, &n, &d);
    // Folds both results into one number, 25 * 1000 + 1, which is unambiguous while the divisor
    // stays below 1000.
    EXPECT_EQ(n * 1000 + d, 25001u);
    ReduceRate(15, 2, &n, &d);
    EXPECT_EQ(n * 1000 + d, 15002u);
}

TEST(ParallelSchedule, StartsInOrderWithinTheSlotsAndKeepsTheHighestCode) {
    ParallelSchedule s(5, 2);
    EXPECT_EQ(s.NextToStart(), 0);
    EXPECT_EQ(s.NextToStart(), 1);
    EXPECT_EQ(s.NextToStart(), -1); // both slots busy
    // Sources may end in any order. Source 1 ends first with code 2 and frees a slot, so 2 starts
    // while 0 is still running. The lower codes that follow must not replace the 2.
    s.Ended(1, 2);
    EXPECT_EQ(s.NextToStart(), 2);
    s.Ended(0, 0);
    s.Ended(2, 1);
    EXPECT_EQ(s.NextToStart(), 3);
    EXPECT_EQ(s.NextToStart(), 4);
    EXPECT_EQ(s.NextToStart(), -1);
    EXPECT_FALSE(s.Finished());
    s.Ended(3, 0);
    s.Ended(4, 0);
    EXPECT_TRUE(s.Finished());
    EXPECT_EQ(s.ExitCode(), 2);
    EXPECT_EQ(s.NotStarted(), 0u);

    ParallelSchedule stopped(4, 3);
    EXPECT_EQ(stopped.NextToStart(), 0);
    // Two of the three slots are free here, so the -1 that follows comes from the stop and not
    // from a lack of slots.
    stopped.Stop();
    EXPECT_EQ(stopped.NextToStart(), -1);
    EXPECT_FALSE(stopped.Finished()); // the one running goes on
    stopped.Ended(0, 3);
    EXPECT_TRUE(stopped.Finished());
    // Sources 1, 2 and 3 of the four were never handed out.
    EXPECT_EQ(stopped.NotStarted(), 3u);
    EXPECT_EQ(stopped.ExitCode(), 3);

    ParallelSchedule none(0, 4);
    EXPECT_EQ(none.NextToStart(), -1);
    EXPECT_TRUE(none.Finished());
}

TEST(ParallelSchedule, ArgumentsQuotedAsTheCRuntimeReadsThem) {
    struct Case {
        const char* text;
        const char* argument;
    } cases[] = {
        {"intro.bik", "intro.bik"},
        {"", "\"\""},
        {"C:\\My Movies\\a b.bik", "\"C:\\My Movies\\a b.bik\""},
        {"C:\\out dir\\", "\"C:\\out dir\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"C:\\plain\\path", "C:\\plain\\path"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandLineArgument(c.text), c.argument) << c.text;
}

TEST(ParallelSchedule, ProgressOfEveryRunningSource) {
    // A percentage of -1 leaves the number out, and a width of 0 leaves the line uncut.
    EXPECT_EQ(BatchProgressLine({"intro.bik", "outro.bik"}, {45, -1}, 0),
              "2 running: intro.bik 45%, outro.bik");
    // Cut to exactly 25 characters: 22 of the text and three dots.
    EXPECT_EQ(BatchProgressLine({"a.bik", "b.bik", "c.bik"}, {100, 0, 7}, 25), "3 running: a.bik 100%,...");
    EXPECT_EQ(BatchProgressLine({}, {}, 80), "0 running:");
    uint32_t done = 0, total = 0;
    EXPECT_TRUE(ParseProgressReport("progress 12 300\r\n", &done, &total));
    EXPECT_EQ(done * 1000 + total, 12300u);
    // Exactly two numbers must follow the word, so a source's ordinary output is not taken for
    // progress.
    for (const char* other :
         {"", "progress", "progress x 3", "intro.bik -> intro.avi: 3 frames", "progress 1 2 3"})
        EXPECT_FALSE(ParseProgressReport(other, &done, &total)) << other;
    int code = -1;
    EXPECT_TRUE(ParseEndReport("ended 3\r\n", &code));
    EXPECT_EQ(code, 3);
    for (const char* other : {"", "ended", "ended x", "ended 1 2", "progress 1 2"})
        EXPECT_FALSE(ParseEndReport(other, &code)) << other;
}

// Packed rows of three bytes a pixel with no row padding. The value depends on the byte's
// position, its row (i / 3 / w) and the seed, so the same arguments always give the same picture.
static std::vector<uint8_t> Picture(uint32_t w, uint32_t h, uint32_t seed) {
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < p.size(); i++)
        p[i] = static_cast<uint8_t>((i * 131 + seed * 7 + (i / 3 / w) * 17) ^ (i >> 5));
    return p;
}

TEST(PngEncoder, DecodesToTheSamePixelsWithRedAndBlueInPngOrder) {
    const PngSettings settings[] = {DefaultPngSettings, {1, -1}, {9, 4}, {6, 0}, {3, 2}};
    const uint32_t sizes[][2] = {{1, 1}, {3, 5}, {641, 3}, {17, 479}};
    for (const PngSettings& s : settings) {
        // The settings are shared state that EncodePng reads without being passed them, which is
        // why the defaults are put back after the loops.
        SetPngSettings(s);
        for (const auto& size : sizes) {
            const uint32_t w = size[0], h = size[1];
            const std::vector<uint8_t> bgr = Picture(w, h, w + h);
            std::vector<uint8_t> scratch, png;
            ASSERT_TRUE(EncodePng(bgr.data(), w, h, &scratch, &png));
            int gw = 0, gh = 0, channels = 0;
            // The final 0 asks stb_image for the file's own channel count, so the check for 3
            // below is about what was really encoded.
            uint8_t* rgb =
                stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &gw, &gh, &channels, 0);
            ASSERT_NE(rgb, nullptr) << w << "x" << h;
            EXPECT_EQ(gw, static_cast<int>(w));
            EXPECT_EQ(gh, static_cast<int>(h));
            EXPECT_EQ(channels, 3);
            size_t differ = 0;
            // Counts wrong pixels and reports once per picture, instead of flooding the log with
            // one failure for each pixel.
            for (size_t i = 0; i < bgr.size(); i += 3)
                differ += rgb[i] != bgr[i + 2] || rgb[i + 1] != bgr[i + 1] || rgb[i + 2] != bgr[i];
            EXPECT_EQ(differ, 0u) << w << "x" << h << " level " << s.level << " filter " << s.filter;
            stbi_image_free(rgb);
        }
    }
    SetPngSettings(DefaultPngSettings);
    std::vector<uint8_t> scratch, png;
    uint8_t pixel[3] = {};
    // The buffer holds a single pixel, so these sizes have to be refused before any pixel data is
    // read.
    EXPECT_FALSE(EncodePng(pixel, 0, 1, &scratch, &png));
    EXPECT_FALSE(EncodePng(pixel, 1, 0, &scratch, &png));
    EXPECT_FALSE(EncodePng(pixel, 0x10000, 0x10000, &scratch, &png)); // more than stb can count
}

TEST(EncoderPool, EveryFrameOnceAndTheWrittenPrefixAfterAFailure) {
    for (unsigned threads : {0u, 1u, 4u}) {
        for (uint32_t failAt : {UINT32_MAX, 0u, 37u}) {
            std::mutex seenLock;
            std::multiset<uint32_t> seen;
            std::atomic<bool> wrongBytes{false};
            // Declared after the lock, the set and the flag that its callback captures by
            // reference, so it is destroyed before them.
            EncoderPool pool;
            ASSERT_TRUE(pool.Start(threads, 16, [&](unsigned worker, uint32_t index, uint8_t* frame) {
                // The producer puts the index's low byte first in the frame and its next byte
                // last, so a buffer mixed up or overwritten between threads shows. With 0 threads
                // the only worker number accepted is 0.
                if (worker >= (threads ? threads : 1) || frame[0] != static_cast<uint8_t>(index) ||
                    frame[15] != static_cast<uint8_t>(index >> 8))
                    wrongBytes = true;
                std::lock_guard<std::mutex> hold(seenLock);
                seen.insert(index);
                return index != failAt;
            }));
            uint32_t produced = 0;
            bool handedAfterTheFailure = false;
            for (uint32_t i = 0; i < 200; i++) {
                // Read before Acquire on purpose. Read afterwards, a failure arriving in between
                // would be blamed on a buffer that was handed out before it.
                const bool failedBefore = pool.Failed();
                uint8_t* buffer = pool.Acquire();
                if (!buffer) break;
                if (failedBefore) handedAfterTheFailure = true;
                memset(buffer, 0xEE, 16);
                buffer[0] = static_cast<uint8_t>(i);
                buffer[15] = static_cast<uint8_t>(i >> 8);
                pool.Submit(i, buffer);
                produced = i + 1;
            }
            // The set is read without its lock from here on, which relies on no callback running
            // once Finish has returned.
            const uint32_t kept = pool.Finish();
            EXPECT_FALSE(wrongBytes) << threads;
            if (failAt == UINT32_MAX) {
                EXPECT_EQ(kept, 200u);
                EXPECT_EQ(seen.size(), 200u);
                EXPECT_EQ(pool.Completed(), 200u);
                EXPECT_FALSE(pool.Failed());
            } else {
                // Kept is the length of the unbroken run from frame 0: a failure at 37 leaves 0 to
                // 36, which is 37 frames, and a failure at 0 leaves none. Later frames that other
                // workers finished do not count.
                EXPECT_EQ(kept, failAt) << threads;
                EXPECT_TRUE(pool.Failed());
                // The producer stops once the failure is known: no buffer is handed out after it.
                // (How many were handed before depends on how soon the failing encoder ran.)
                EXPECT_FALSE(handedAfterTheFailure) << threads;
                EXPECT_GT(produced, failAt) << threads;
            }
            for (uint32_t i = 0; i < kept; i++)
                EXPECT_EQ(seen.count(i), 1u) << "frame " << i << " with " << threads << " threads";
        }
    }
}

// The encoders a sequence writer is handed: a TGA is its header in the prefix and the rows as they
// are; a PNG decodes back to the frame, from each worker's own buffers.
TEST(ImageEncoders, TgaHeaderInFrontOfTheRowsAndPngsThatDecodeBack) {
    // A row is 15 bytes, not a multiple of four, so any row padding would change the size and the
    // bytes compared.
    const uint32_t w = 5, h = 3;
    std::vector<uint8_t> frame(w * h * 3);
    for (size_t i = 0; i < frame.size(); i++)
        frame[i] = static_cast<uint8_t>(i * 7 + 1);

    std::unique_ptr<ImageEncoder> tga = MakeImageEncoder(OutputFormat::Tga);
    ASSERT_TRUE(tga);
    EXPECT_EQ(tga->MostSide(), 0xFFFFu);
    // The caller leaves Prefix() bytes free in front of the rows, and the encoder puts the header
    // there.
    std::vector<uint8_t> buffer(tga->Prefix() + frame.size());
    memcpy(buffer.data() + tga->Prefix(), frame.data(), frame.size());
    tga->Start(1);
    const uint8_t* image = nullptr;
    size_t size = 0;
    ASSERT_TRUE(tga->Encode(0, buffer.data(), w, h, &image, &size));
    uint8_t header[TgaHeaderSize];
    BuildTgaHeader(header, w, h, true);
    // Stops the test on a wrong size, since the comparisons below would otherwise read past the
    // image.
    ASSERT_EQ(size, TgaHeaderSize + frame.size());
    EXPECT_EQ(memcmp(image, header, TgaHeaderSize), 0);
    EXPECT_EQ(memcmp(image + TgaHeaderSize, frame.data(), frame.size()), 0);

    std::unique_ptr<ImageEncoder> png = MakeImageEncoder(OutputFormat::Png);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->Prefix(), 0u);
    png->Start(2);
    const uint8_t* first = nullptr;
    const uint8_t* second = nullptr;
    size_t firstSize = 0, secondSize = 0;
    std::vector<uint8_t> other(frame.rbegin(), frame.rend());
    ASSERT_TRUE(png->Encode(0, frame.data(), w, h, &first, &firstSize));
    // Both workers encode before either result is decoded. If they shared an output buffer, the
    // second image would spoil the first.
    ASSERT_TRUE(png->Encode(1, other.data(), w, h, &second, &secondSize));
    for (int k = 0; k < 2; k++) {
        const std::vector<uint8_t>& want = k ? other : frame;
        int gw = 0, gh = 0, channels = 0;
        uint8_t* rgb = stbi_load_from_memory(k ? second : first, static_cast<int>(k ? secondSize : firstSize),
                                             &gw, &gh, &channels, 3);
        ASSERT_NE(rgb, nullptr) << k;
        ASSERT_EQ(gw, static_cast<int>(w));
        ASSERT_EQ(gh, static_cast<int>(h));
        for (size_t p = 0; p < w * h; p++)
            for (int c = 0; c < 3; c++)
                ASSERT_EQ(rgb[p * 3 + c], want[p * 3 + 2 - c]) << "worker " << k << " pixel " << p;
        stbi_image_free(rgb);
    }
    // A WAV has no images, so the result is an empty pointer that callers must check for.
    EXPECT_FALSE(MakeImageEncoder(OutputFormat::Wav));
}
