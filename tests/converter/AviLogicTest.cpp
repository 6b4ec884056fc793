// The conversion's arithmetic: rounding, progress, the DIB layout and the header values.
#include <gtest/gtest.h>

#include <string.h>
#include <vector>
#include "AviLogic.h"

// Feeds the conversion's helpers small inputs and compares the results with figures written into
// the tests, largely as tables that a loop walks through. The header searches run on bytes laid
// out by AviHeader, first whole, then cut at each shorter length or with one field spoiled. The
// size limit tests work on a tally, which NextFrameFits is asked about before TallyChunk adds a
// frame's chunks to it. ProgressOf collects the percentages of a whole movie, with frames counted
// from 1 as finished ones, so its last entry belongs to the last frame. The tests share no state
// and can run in any order.
static std::vector<int32_t> ProgressOf(uint32_t frameCount) {
    std::vector<int32_t> reported;
    for (uint32_t frame = 1; frame <= frameCount; frame++)
        reported.push_back(ProgressPercent(frame, frameCount));
    return reported;
}

TEST(ProgressPercent, FiguresReportedAfterEachFrame) {
    EXPECT_EQ(ProgressOf(3), (std::vector<int32_t>{33, 66, 100}));
    EXPECT_EQ(ProgressOf(1), (std::vector<int32_t>{100}));
    // 7 / 0.07 is a hair under 100: the last frame computes 99 (the worker then stores 100).
    EXPECT_EQ(ProgressOf(7).back(), 99);
    // Percentages are cut off, not rounded: frame 199 of 200 is 99.5 and gives 99, and frame 1 is
    // 0.5 and gives 0.
    std::vector<int32_t> of200 = ProgressOf(200);
    EXPECT_EQ(of200[197], 99);
    EXPECT_EQ(of200[198], 99);
    EXPECT_EQ(of200[199], 100);
    EXPECT_EQ(of200[0], 0);
}

TEST(ProgressPercent, StaysInRange) {
    // A frame number past the count is held at 100, and a count of 0 also gives 100 instead of a
    // division by zero.
    EXPECT_EQ(ProgressPercent(5, 3), 100);
    EXPECT_EQ(ProgressPercent(0, 3), 0);
    EXPECT_EQ(ProgressPercent(1, 0), 100);
    EXPECT_EQ(ProgressPercent(0xFFFFFFFF, 0xFFFFFFFF), 100);
}

TEST(DibLayout, RowStrideAndBufferSizes) {
    struct Case {
        // pixelBytes is the packed picture, width * 3 * height; dibBytes has rows padded to a
        // multiple of four plus the 40-byte header. For 2 x 3 a row is 6 bytes padded to 8, so the
        // two are 18 and 40 + 24.
        uint32_t width, height, stride, pixelBytes, dibBytes;
    } cases[] = {
        {320, 240, 960, 230400, 40 + 230400},
        {321, 240, 964, 231120, 40 + 964 * 240},
        {1, 1, 4, 3, 44},
        {2, 3, 8, 18, 40 + 24},
        {3, 2, 12, 18, 40 + 24},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DibRowStride(c.width), c.stride) << c.width;
        FrameBufferSizes sizes = {};
        ASSERT_TRUE(ComputeFrameBufferSizes(c.width, c.height, &sizes)) << c.width;
        EXPECT_EQ(sizes.pixelBytes, c.pixelBytes) << c.width;
        EXPECT_EQ(sizes.dibBytes, c.dibBytes) << c.width;
        // The header's sizeImage covers the padded rows only, so it is the buffer size less the
        // header's own 40 bytes.
        EXPECT_EQ(MakeDibHeader(c.width, c.height).sizeImage, c.dibBytes - 40) << c.width;
    }
}

TEST(DibLayout, SizesThatCannotBeAddressedAreRefused) {
    FrameBufferSizes sizes = {};
    EXPECT_FALSE(ComputeFrameBufferSizes(0, 240, &sizes));
    EXPECT_FALSE(ComputeFrameBufferSizes(320, 0, &sizes));
    // 65536 * 65536 * 3 wraps to 0 in 32 bits.
    EXPECT_FALSE(ComputeFrameBufferSizes(65536, 65536, &sizes));
    EXPECT_FALSE(ComputeFrameBufferSizes(0xFFFFFFFF, 1, &sizes));
    // 30000 * 30000 * 3 is 2,700,000,000, which still fits 32 unsigned bits, so the check must be
    // stricter than a test for wrapping. The 805,306,368 bytes of the next case are accepted.
    EXPECT_FALSE(ComputeFrameBufferSizes(30000, 30000, &sizes));
    EXPECT_TRUE(ComputeFrameBufferSizes(16384, 16384, &sizes));
}

// Every byte of a packed top-down picture lands in the padded bottom-up one, no channel swap.
TEST(DibLayout, FlipReversesRowsKeepsBytesAndZeroesPadding) {
    // Rows of 3, 6, 9, 12, 15 and 963 bytes need 1, 2, 3, 0, 1 and 1 bytes of padding, so each
    // possible amount occurs.
    for (uint32_t width : {1u, 2u, 3u, 4u, 5u, 321u}) {
        const uint32_t height = 3;
        std::vector<uint8_t> pixels(width * 3 * height);
        // Neighbouring bytes differ by 7 modulo 256, so swapped channels or a row shifted by a
        // byte would show up in the comparison.
        for (size_t i = 0; i < pixels.size(); i++)
            pixels[i] = static_cast<uint8_t>(i * 7 + 1);
        const uint32_t stride = DibRowStride(width);
        // One extra guard byte past the end must stay untouched.
        std::vector<uint8_t> dib(stride * height + 1, 0xAA);
        FlipIntoDib(pixels.data(), dib.data(), width, height);
        for (uint32_t row = 0; row < height; row++) {
            // Row 0 of the DIB is the picture's last row: with width 2 and height 3 it comes from
            // byte 2 * 6 = 12 of the packed pixels.
            const uint8_t* from = &pixels[(height - 1 - row) * width * 3];
            const uint8_t* to = &dib[row * stride];
            EXPECT_EQ(memcmp(from, to, width * 3), 0) << "width " << width << " row " << row;
            // The buffer was filled with 0xAA, so a zero here proves that the flip wrote the
            // padding itself.
            for (uint32_t pad = width * 3; pad < stride; pad++)
                EXPECT_EQ(to[pad], 0) << "width " << width << " row " << row;
        }
        EXPECT_EQ(dib.back(), 0xAA) << width;
    }
}

TEST(VideoStreamRate, TheMoviesOwnFractionInLowestTerms) {
    struct Case {
        // Rate over divisor is frames per second. Both are divided by their greatest common
        // divisor, as 60000/2002 by 2, and a zero in either gives 1/1, so the stream never gets a
        // zero scale or rate.
        uint32_t rate, divisor, streamRate, streamScale;
    } cases[] = {
        {25, 1, 25, 1},
        {15, 1, 15, 1},
        {50, 2, 25, 1}, // whole numbers: scale 1, as before
        {15, 2, 15, 2},
        {30000, 1001, 30000, 1001},
        {60000, 2002, 30000, 1001},
        {24000, 1001, 24000, 1001},
        {1, 3, 1, 3},
        {0xFFFFFFFF, 0xFFFFFFFF, 1, 1},
        {0, 1, 1, 1},
        {7, 0, 1, 1}, // no timing at all
    };
    for (const Case& c : cases) {
        const StreamRate r = VideoStreamRate(c.rate, c.divisor);
        EXPECT_EQ(r.rate, c.streamRate) << c.rate << "/" << c.divisor;
        EXPECT_EQ(r.scale, c.streamScale) << c.rate << "/" << c.divisor;
    }
    const StreamHeaderValues video = VideoStreamValues(15, 2, 320, 240);
    EXPECT_EQ(video.rate, 15u);
    EXPECT_EQ(video.scale, 2u);
    // The duration is the inverse fraction in millionths: 1001 / 30000 s is 33366.67, rounded up
    // to 33367, and 2 / 15 s is 133333.33, rounded down.
    EXPECT_EQ(MicroSecondsPerFrame(30000, 1001), 33367u);
    EXPECT_EQ(MicroSecondsPerFrame(15, 2), 133333u);
}

TEST(StreamValues, VideoHeaderAndFrameFormat) {
    StreamHeaderValues video = VideoStreamValues(15, 1, 320, 240);
    EXPECT_EQ(video.fccType, 0x73646976u); // "vids"
    // Compares the bytes in memory as well as the number, since the code must read "vids" in the
    // order it is written to the file.
    EXPECT_EQ(memcmp(&video.fccType, "vids", 4), 0);
    EXPECT_EQ(video.fccHandler, 0u);
    EXPECT_EQ(video.scale, 1u);
    EXPECT_EQ(video.rate, 15u);
    EXPECT_EQ(video.frameRight, 320);
    EXPECT_EQ(video.frameBottom, 240);
    EXPECT_EQ(video.suggestedBufferSize, 0u);
    EXPECT_EQ(video.quality, 0u);
    EXPECT_EQ(video.initialFrames, 0u);
    EXPECT_EQ(video.sampleSize, 0u);

    DibHeader format = MakeDibHeader(320, 240);
    EXPECT_EQ(format.size, 40u);
    EXPECT_EQ(format.width, 320);
    EXPECT_EQ(format.height, 240); // positive: bottom row first
    EXPECT_EQ(format.planes, 1);
    EXPECT_EQ(format.bitCount, 24);
    EXPECT_EQ(format.compression, 0u);
    EXPECT_EQ(format.sizeImage, 230400u);
    EXPECT_EQ(format.clrUsed, 0u);
}

TEST(StreamValues, PcmFormatAndAudioHeader) {
    PcmFormat format = MakePcmFormat(22050, 16, 2);
    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.samplesPerSec, 22050u);
    // A block is one sample for every channel: 2 channels * 16 bits / 8 = 4 bytes. Times 22050
    // that gives the 88200 bytes per second below.
    EXPECT_EQ(format.blockAlign, 4);
    EXPECT_EQ(format.avgBytesPerSec, 88200u);
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_EQ(format.cbSize, 18);

    StreamHeaderValues audio = AudioStreamValues(format);
    EXPECT_EQ(memcmp(&audio.fccType, "auds", 4), 0);
    EXPECT_EQ(audio.fccHandler, 0u);
    // Scale and rate are the block size and the bytes per second, so rate / scale = 88200 / 4 =
    // 22050 blocks a second, and the stream's length counts blocks.
    EXPECT_EQ(audio.scale, 4u);
    EXPECT_EQ(audio.rate, 88200u);
    EXPECT_EQ(audio.sampleSize, 4u);
    EXPECT_EQ(audio.initialFrames, 1u);
    // This is -1 seen as unsigned, which asks for the default quality.
    EXPECT_EQ(audio.quality, 0xFFFFFFFFu);
    EXPECT_EQ(audio.frameRight, 0);
    EXPECT_EQ(audio.frameBottom, 0);

    PcmFormat mono8 = MakePcmFormat(11025, 8, 1);
    EXPECT_EQ(mono8.blockAlign, 1);
    EXPECT_EQ(mono8.avgBytesPerSec, 11025u);
}

TEST(StreamValues, AudioSamplesAreWholeBlocks) {
    EXPECT_EQ(AudioSampleCount(3528, 4), 882u); // one frame of 22050 Hz stereo at 25 fps
    // A trailing part of a block is dropped, and a block size of 0 gives 0 samples rather than a
    // division by zero.
    EXPECT_EQ(AudioSampleCount(7, 4), 1u);
    EXPECT_EQ(AudioSampleCount(3, 4), 0u);
    EXPECT_EQ(AudioSampleCount(100, 0), 0u);
}

TEST(CompressOptions, FromChooserValues) {
    struct Case {
        int32_t key, quality, dataRate;
        // Flag 0x4 goes with a key frame interval other than 0 and 0x2 with a data rate other than
        // 0. The rate is chosen in units of 1024 bytes, so 300 becomes 307200.
        uint32_t keyFrameEvery, bytesPerSecond, flags;
    } cases[] = {
        {0, 7500, 0, 0, 0, 0},
        {15, 7500, 0, 15, 0, 0x4},
        {0, -1, 300, 0, 300 * 1024, 0x2},
        {-1, -1, 300, 0xFFFFFFFF, 307200, 0x6}, // what Wine's chooser gives for full frames
    };
    const uint32_t dib = 0x20424944; // "DIB "
    for (const Case& c : cases) {
        CompressOptionValues v = CompressOptionsFromChoice(dib, c.key, c.quality, c.dataRate);
        EXPECT_EQ(memcmp(&v.fccType, "vids", 4), 0);
        EXPECT_EQ(v.fccHandler, dib);
        EXPECT_EQ(v.keyFrameEvery, c.keyFrameEvery) << c.key;
        // A quality of -1 passes through with its bits unchanged, as 0xFFFFFFFF, and sets no flag.
        EXPECT_EQ(v.quality, static_cast<uint32_t>(c.quality)) << c.key;
        EXPECT_EQ(v.bytesPerSecond, c.bytesPerSecond) << c.dataRate;
        EXPECT_EQ(v.flags, c.flags) << c.key << " " << c.dataRate;
    }
}

// A RIFF header with a video and an audio stream list, as the AVI file interface lays it out.
static std::vector<uint8_t> AviHeader(uint32_t audioLength) {
    std::vector<uint8_t> b;
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto strl = [&](const char* type, uint32_t length) {
        tag("LIST");
        // The list's size counts its type, the strh chunk's header and the 56 bytes of strh: 68,
        // or 76 with the list's own id and size.
        word(4 + 8 + 56);
        tag("strl");
        tag("strh");
        word(56);
        tag(type);
        // Words 1 to 7 hold their own position, so a search that stopped at one of them would
        // return a small number instead of the sound length 1234.
        for (int i = 1; i < 8; i++)
            word(i);
        word(length);
        for (int i = 9; i < 14; i++)
            word(0);
    };
    tag("RIFF");
    // The RIFF size is left at 0, and the searches still have to succeed: they must go by the byte
    // count they are given and the sizes of the lists inside.
    word(0);
    tag("AVI ");
    tag("LIST");
    // The avih chunk takes 8 + 56 bytes and each stream list 76, so with the type the list's size
    // is 68 + 152 = 220.
    word(4 + 8 + 56 + 2 * (8 + 4 + 8 + 56));
    tag("hdrl");
    tag("avih");
    word(56);
    b.insert(b.end(), 56, 0);
    strl("vids", 5);
    strl("auds", audioLength);
    tag("JUNK");
    word(3);
    b.insert(b.end(), 4, 0); // odd size, padded
    return b;
}

TEST(StreamLengthField, FoundInTheHeaderOfItsStreamType) {
    std::vector<uint8_t> header = AviHeader(1234);
    size_t offset = 0;
    ASSERT_TRUE(FindStreamLengthField(header.data(), header.size(), FourCcAuds, &offset));
    uint32_t length;
    memcpy(&length, &header[offset], 4);
    EXPECT_EQ(length, 1234u);
    ASSERT_TRUE(FindStreamLengthField(header.data(), header.size(), FourCcVids, &offset));
    memcpy(&length, &header[offset], 4);
    EXPECT_EQ(length, 5u);
    // A stream type the header does not contain must be reported as not found, not answered with
    // another stream's field.
    EXPECT_FALSE(FindStreamLengthField(header.data(), header.size(), 0x73747874 /* txts */, &offset));
}

TEST(StreamLengthField, DamagedHeadersAreRefusedWithoutReadingPastThem) {
    const std::vector<uint8_t> good = AviHeader(7);
    size_t offset = 0;
    // Every truncation that cuts into the audio header must fail, not read beyond the bytes.
    size_t audioAt = 0;
    ASSERT_TRUE(FindStreamLengthField(good.data(), good.size(), FourCcAuds, &audioAt));
    // The length field is at byte 216, so sizes 0 to 219 must fail. Larger cuts leave the field
    // complete and are not tested.
    for (size_t size = 0; size < audioAt + 4; size++) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + size); // exact size for sanitizers
        EXPECT_FALSE(FindStreamLengthField(cut.data(), cut.size(), FourCcAuds, &offset)) << size;
    }
    std::vector<uint8_t> notRiff = good;
    notRiff[0] = 'X';
    EXPECT_FALSE(FindStreamLengthField(notRiff.data(), notRiff.size(), FourCcAuds, &offset));
    std::vector<uint8_t> hugeList = good;
    // Bytes 16 to 19 are the hdrl list's size. A bound computed in 32 bits as start plus size
    // would wrap to a small number here and could pass as valid.
    hugeList[16] = hugeList[17] = hugeList[18] = hugeList[19] = 0xFF; // hdrl claims 4 GB
    EXPECT_FALSE(FindStreamLengthField(hugeList.data(), hugeList.size(), FourCcAuds, &offset));
}

TEST(AviSizeLimit, ChunksArePaddedToEvenSizes) {
    EXPECT_EQ(AviChunkBytes(0), 8u);
    EXPECT_EQ(AviChunkBytes(1764), 8u + 1764);
    EXPECT_EQ(AviChunkBytes(230401), 8u + 230402);
    // The padded size is one more than 32 bits can hold, so the sum has to be made in 64 bits.
    EXPECT_EQ(AviChunkBytes(0xFFFFFFFF), 8ull + 0x100000000ull);
}

TEST(AviSizeLimit, NextFrameMustEndWithItsIndexAndMarginBelowTwoGiB) {
    const uint64_t limit = 0x80000000ull;
    // The finished file: the margin, the chunks, the index chunk's header and 16 bytes a chunk.
    struct Case {
        uint64_t chunkBytes;
        // largest is the biggest video chunk so far. The next one is reckoned at the larger of
        // that and the input, so 5000 outweighs 300 in the last row and gives 5008 with its
        // header.
        uint32_t chunkCount, largest, input, audio;
        uint64_t end; // of the finished file with the next frame
    } cases[] = {
        {0, 0, 0, 230400, 0, 65536 + 230408 + 8 + 16},
        {0, 0, 0, 230400, 1764, 65536 + 230408 + 1772 + 8 + 32},
        {1000, 10, 0, 3, 1, 65536 + 1000 + 12 + 10 + 8 + 16 * 12}, // odd sizes padded
        {1000, 10, 5000, 300, 0,
         65536 + 1000 + 5008 + 8 + 16 * 11}, // a compressor's chunk can outgrow its input
    };
    for (const Case& c : cases) {
        // The same frame one byte below the limit and exactly at it.
        AviSizeTally below = {c.chunkBytes + (limit - 1 - c.end), c.chunkCount, c.largest};
        AviSizeTally at = {below.chunkBytes + 1, c.chunkCount, c.largest};
        EXPECT_TRUE(NextFrameFits(below, c.input, c.audio)) << c.end;
        EXPECT_FALSE(NextFrameFits(at, c.input, c.audio)) << c.end;
    }
}

TEST(AviSizeLimit, A720pMovieWithSoundStopsBeforeTwoGiB) {
    // 1280 x 720 frames, 22050 Hz 16-bit mono at 25 frames a second: 1764 audio bytes a frame.
    const uint32_t frameBytes = 1280 * 720 * 3;
    AviSizeTally tally = {};
    uint32_t frames = 0;
    // The question comes before the frame is added, so the tally never holds a frame that would
    // bring the file to the limit.
    while (NextFrameFits(tally, frameBytes, 1764)) {
        // Only the video chunk is flagged true and may raise the largest chunk size; the sound
        // counts towards the bytes and the chunk number alone.
        TallyChunk(&tally, frameBytes, true);
        TallyChunk(&tally, 1764, false);
        frames++;
    }
    // Each frame takes 8 + 2764800 + 8 + 1764 bytes of chunks and 32 of index.
    EXPECT_EQ(frames, (0x80000000ull - 65536 - 8) / (2764800 + 1780 + 32));
    EXPECT_EQ(tally.chunkCount, frames * 2);
    EXPECT_EQ(tally.largestVideoChunk, frameBytes);
    EXPECT_LT(65536 + tally.chunkBytes + 8 + 16ull * tally.chunkCount, 0x80000000ull);
}

TEST(FrameDuration, MainHeaderFieldIsTheFirstWordOfAvih) {
    const std::vector<uint8_t> good = AviHeader(7);
    size_t offset = 0;
    ASSERT_TRUE(FindFrameDurationField(good.data(), good.size(), &offset));
    EXPECT_EQ(offset, 12u + 12 + 8); // RIFF, LIST hdrl, the avih chunk's header
    // The field itself ends at byte 36, yet any size below 88 must fail: the whole avih chunk has
    // to be present.
    for (size_t size = 0; size < offset + 56; size++) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + size);
        EXPECT_FALSE(FindFrameDurationField(cut.data(), cut.size(), &offset)) << size;
    }
    std::vector<uint8_t> renamed = good;
    renamed[12 + 12] = 'x'; // no avih in hdrl
    EXPECT_FALSE(FindFrameDurationField(renamed.data(), renamed.size(), &offset));
    std::vector<uint8_t> hugeList = good;
    hugeList[16] = hugeList[17] = hugeList[18] = hugeList[19] = 0xFF;
    EXPECT_FALSE(FindFrameDurationField(hugeList.data(), hugeList.size(), &offset));
}

TEST(FrameDuration, MicrosecondsRoundToTheNearest) {
    struct Case {
        // No rate at all gives 0, and a duration too long for 32 bits, as with 1 / 0xFFFFFFFF,
        // stays at the largest value instead of wrapping.
        uint32_t rate, scale, micro;
    } cases[] = {
        {25, 1, 40000},  {15, 1, 66667},       {30, 1, 33333}, {24, 1, 41667},
        {1, 1, 1000000}, {30000, 1001, 33367}, {0, 1, 0},      {1, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MicroSecondsPerFrame(c.rate, c.scale), c.micro) << c.rate << "/" << c.scale;
}

TEST(RussianCountForm, OneFewAndMany) {
    const struct {
        uint64_t count;
        // Form 0 is for counts ending in 1, form 1 for those ending in 2 to 4, form 2 for the rest
        // and for 0. The last two digits are looked at first, as 11 to 14 take form 2: 21 gives 0
        // but 111 gives 2.
        int form;
    } cases[] = {{0, 2},  {1, 0},   {2, 1},   {4, 1},   {5, 2},   {11, 2},  {12, 2},        {14, 2},
                 {21, 0}, {22, 1},  {25, 2},  {101, 0}, {111, 2}, {112, 2}, {1000001, 0}, {1000003, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(RussianCountForm(c.count), c.form) << c.count;
}
