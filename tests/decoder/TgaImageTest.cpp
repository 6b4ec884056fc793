/*
 * Checks the way from a decoded frame to a .tga file: the header is built, the image is laid out
 * as indices behind a palette or as expanded pixels, and the block is written in one go. The
 * expected bytes are put together by hand or by a plain loop and compared whole, with guard bytes
 * behind the expanded pixels. Failed writes are provoked with a folder and a link to /dev/full in
 * a scratch folder. The last tests cover how an input path and a frame number become the file
 * name.
 */
#include "TestFiles.h"
#include "TgaImage.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

typedef std::vector<uint8_t> Bytes;

// Sizes are stored low byte first: 320 is 0x0140 and becomes 0x40, 0x01. Of 70000 and 65537 only
// 0x1170 and 0x0001 remain.
TEST(TgaImage, HeaderCarriesModeAndLow16BitsOfTheSize) {
    const struct {
        int32_t width, height;
        bool trueColour;
        Bytes expected;
    } cases[] = {
        {320, 240, false, {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 0x40, 0x01, 0xF0, 0x00, 8, 0x20}},
        {320, 240, true, {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x01, 0xF0, 0x00, 24, 0x20}},
        {70000, 65537, false, {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 0x70, 0x11, 0x01, 0x00, 8, 0x20}},
    };
    for (const auto& c : cases) {
        uint8_t header[TgaHeaderSize];
        BuildTgaHeader(header, c.width, c.height, c.trueColour);
        EXPECT_EQ(Bytes(header, header + TgaHeaderSize), c.expected) << c.width << " " << c.trueColour;
    }
}

// Pixels are stored in blocks of four: every count must fill exactly 3 x count bytes.
TEST(TgaImage, ExpandsIndicesThroughTheStoredPaletteForAnyCount) {
    Bytes palette(768);
    // Neighbouring bytes differ by 7, so a swapped channel or a shift by one byte shows up.
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = uint8_t(i * 7 + 1);
    for (size_t count : {0, 1, 3, 4, 5, 6, 8, 9, 1001}) {
        SCOPED_TRACE(count);
        Bytes indices(count);
        for (size_t i = 0; i < count; ++i)
            indices[i] = uint8_t(255 - i * 13);
        // The eight extra bytes are a guard: a block of four stored past the last pixel would
        // change their 0xCD, which the comparison below includes.
        Bytes pixels(3 * count + 8, 0xCD);
        expandToTrueColour(indices.data(), count, pixels.data(), palette.data());
        Bytes expected;
        for (uint8_t i : indices)
            for (int c = 0; c < 3; ++c)
                expected.push_back(palette[3 * i + c]);
        expected.insert(expected.end(), 8, 0xCD);
        EXPECT_EQ(pixels, expected);
    }
}

TEST(TgaFile, LaysOutBothImagesAndWritesThemOverAnExistingFile) {
    ScratchDir dir;
    uint8_t palette[768];
    for (int i = 0; i < 768; ++i)
        palette[i] = uint8_t(255 - i);
    const uint8_t indices[] = {1, 0, 3};
    // The indices sit behind a gap of TgaIndexedPrefix bytes. The paletted layout fills that gap
    // with header and palette, so the block becomes the file's content without moving the indices
    // and no pixel buffer is needed.
    Bytes block(TgaIndexedPrefix + 3, 0xEE);
    std::copy(indices, indices + 3, block.begin() + TgaIndexedPrefix);
    const std::string name = dir / "x_0000.tga";
    // Longer than both images written below (789 and 27 bytes), so a leftover tail would be
    // noticed.
    WriteWholeFile(name, Bytes(5000, 'z'));

    uint8_t header[TgaHeaderSize];
    BuildTgaHeader(header, 3, 1, false);
    size_t size = LayOutTgaImage(header, palette, block.data() + TgaIndexedPrefix, 3, false, nullptr);
    ASSERT_EQ(size, block.size());
    ASSERT_TRUE(WriteTgaFile(name, block.data(), size));
    Bytes expected(header, header + TgaHeaderSize);
    expected.insert(expected.end(), palette, palette + 768);
    expected.insert(expected.end(), indices, indices + 3);
    EXPECT_EQ(ReadWholeFile(name), expected);

    BuildTgaHeader(header, 3, 1, true);
    Bytes pixels(TgaHeaderSize + 9);
    // The true-colour layout reads the same indices but builds the image in the separate buffer of
    // 18 + 9 bytes. Palette entries are copied in their stored order, without swapping.
    size = LayOutTgaImage(header, palette, block.data() + TgaIndexedPrefix, 3, true, pixels.data());
    ASSERT_EQ(size, pixels.size());
    ASSERT_TRUE(WriteTgaFile(name, pixels.data(), size));
    expected.assign(header, header + TgaHeaderSize);
    for (uint8_t i : indices)
        expected.insert(expected.end(), palette + 3 * i, palette + 3 * i + 3);
    EXPECT_EQ(ReadWholeFile(name), expected);
}

TEST(TgaFile, FailsAndLeavesNothingWhenTheImageCannotBeWritten) {
    ScratchDir dir;
    const Bytes image(TgaIndexedPrefix + 4, 0);
    // A folder of that name cannot be opened as a file.
    ASSERT_EQ(mkdir((dir / "taken.tga").c_str(), 0755), 0);
    EXPECT_FALSE(WriteTgaFile(dir / "taken.tga", image.data(), image.size()));
    // A full disk: opening works, writing does not.
    ASSERT_EQ(symlink("/dev/full", (dir / "full.tga").c_str()), 0);
    EXPECT_FALSE(WriteTgaFile(dir / "full.tga", image.data(), image.size()));
    // /dev/full itself always exists and the check follows links, so false means that the link was
    // removed after the failed write.
    EXPECT_FALSE(FileExists(dir / "full.tga"));
}

// Slash, backslash and the drive colon all end the folder part, and only the last dot behind it
// starts the extension. So dir.v2/clip keeps its whole name, a.b.jam gives a.b, and .jam leaves an
// empty name.
TEST(OutputNames, BaseNameDropsDriveDirectoryAndExtension) {
    const struct {
        const char* path;
        const char* base;
    } cases[] = {
        {"C:\\games\\intro.jam", "intro"},
        {"D:\\video\\intro.jam", "intro"},
        {"a.b.jam", "a.b"},
        {"intro", "intro"},
        {"c:intro.jam", "intro"},
        {"dir/sub\\clip.JAM", "clip"},
        {"dir.v2/clip", "clip"},
        {"./x.jam", "x"},
        {".jam", ""},
        {"folder/", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JamBaseName(c.path), c.base) << c.path;
}

// Four digits are a minimum: 12 is padded to 0012, while 10000 and INT32_MAX keep all their
// digits. The 600 characters would expose a name buffer of fixed size.
TEST(OutputNames, FrameNumbersTakeAtLeastFourDigitsAndNamesAreNeverCut) {
    EXPECT_EQ(FrameFileName("intro", 0), "intro_0000.tga");
    EXPECT_EQ(FrameFileName("intro", 9999), "intro_9999.tga");
    EXPECT_EQ(FrameFileName("intro", 10000), "intro_10000.tga");
    EXPECT_EQ(FrameFileName("intro", INT32_MAX), "intro_2147483647.tga");
    const std::string longName(600, 'n');
    EXPECT_EQ(FrameFileName(JamBaseName(("d/" + longName + ".jam").c_str()), 12), longName + "_0012.tga");
}

} // namespace
