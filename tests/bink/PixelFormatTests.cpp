/*
 * Checks how movie pixels, three bytes each in the order blue, green, red, reach a destination
 * buffer. One group fixes which bit masks name which surface type and what a single pixel becomes
 * in each type; the other fixes where rows land for a given pitch, offset and height. Buffers are
 * filled with 0xEE beforehand, so a byte written outside the expected place shows up when the
 * whole buffer is compared.
 */
#include "PixelFormats.h"

#include <gtest/gtest.h>

#include <vector>

// The bit count alone does not settle the type: with 16 bits, a green mask of 0x07E0 belongs to
// 565 and one of 0x03E0 to 555, and red and blue have to be in their usual places as well.
TEST(PixelFormats, SurfaceTypeForFormat) {
    struct Case {
        uint32_t bits, r, g, b, type;
    } cases[] = {
        {24, 0xFF0000, 0xFF00, 0xFF, SURFACE_BGR24},
        {32, 0xFF0000, 0xFF00, 0xFF, SURFACE_XRGB32},
        {16, 0xF800, 0x07E0, 0x001F, SURFACE_RGB565},
        {16, 0x7C00, 0x03E0, 0x001F, SURFACE_RGB555},
        {32, 0xFF, 0xFF00, 0xFF0000, SURFACE_UNSUPPORTED}, // red and blue swapped
        {24, 0xFF, 0xFF00, 0xFF0000, SURFACE_UNSUPPORTED},
        {16, 0x001F, 0x07E0, 0xF800, SURFACE_UNSUPPORTED},
        {8, 0, 0, 0, SURFACE_UNSUPPORTED},
        {16, 0x0F00, 0x00F0, 0x000F, SURFACE_UNSUPPORTED}, // 4-4-4-4
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.type, SurfaceTypeForFormat(c.bits, c.r, c.g, c.b)) << c.bits << " " << std::hex << c.r;
}

TEST(PixelFormats, ConvertsOnePixel) {
    // blue 0x12, green 0x34, red 0x56; then white
    const uint8_t frame[6] = {0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF};
    struct Case {
        uint32_t type;
        std::vector<uint8_t> expected;
    } cases[] = {
        {SURFACE_BGR24, {0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF}},
        {SURFACE_XRGB32, {0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        // 565: r 0x56>>3=10, g 0x34>>2=13, b 0x12>>3=2 -> 0101 0001 1010 0010 = 0x51A2
        {SURFACE_RGB565, {0xA2, 0x51, 0xFF, 0xFF}},
        // 555: r 10, g 0x34>>3=6, b 2 -> 0010 1000 1100 0010 = 0x28C2; white has the top bit clear
        {SURFACE_RGB555, {0xC2, 0x28, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.expected.size(), 0xEE);
        ASSERT_TRUE(CopyFrameToBuffer(frame, 2, 1, out.data(), (int32_t)out.size(), 1, 0, 0, c.type));
        EXPECT_EQ(c.expected, out) << "type " << c.type;
    }
}

// x is counted in pixels, pitch in bytes; a negative pitch means that rows go down in memory.
// destHeight is the height the copy is told of, which may be less than the rows really there.
struct CopyCase {
    const char* name;
    uint32_t type;
    int32_t pitch;
    uint32_t destHeight, x, y;
};

// Copies a 3x4 frame into a 8-row buffer of sentinels and checks every byte: the frame's rows
// where they belong, the sentinel everywhere else.
static void CheckCopy(const CopyCase& c) {
    const uint32_t width = 3, height = 4, rowsInBuffer = 8;
    std::vector<uint8_t> frame(width * height * 3);
    for (size_t i = 0; i < frame.size(); i++)
        frame[i] = (uint8_t)(i + 1);
    uint32_t bpp = SurfaceBytesPerPixel(c.type);
    int32_t span = c.pitch < 0 ? -c.pitch : c.pitch;
    std::vector<uint8_t> buffer((size_t)span * rowsInBuffer, 0xEE);
    // With a negative pitch the first row is the last one in memory.
    uint8_t* top = c.pitch < 0 ? buffer.data() + (size_t)span * (rowsInBuffer - 1) : buffer.data();
    ASSERT_TRUE(CopyFrameToBuffer(frame.data(), width, height, top, c.pitch, c.destHeight, c.x, c.y, c.type))
        << c.name;
    std::vector<uint8_t> expected(buffer.size(), 0xEE);
    // Rows from destHeight on are cut off: height 5 with y 3 leaves 2 of the 4 rows. The cases
    // keep y below destHeight, as the unsigned difference would wrap otherwise.
    uint32_t rows = std::min(height, c.destHeight - c.y);
    for (uint32_t row = 0; row < rows; row++) {
        std::vector<uint8_t> line(width * bpp);
        // Each expected row comes from the same function, copied alone to a packed line, so this
        // helper tests placement; ConvertsOnePixel pins the converted values.
        ASSERT_TRUE(CopyFrameToBuffer(frame.data() + row * width * 3, width, 1, line.data(),
                                      (int32_t)line.size(), 1, 0, 0, c.type));
        // For 24-bit, pitch 16, x 2, y 3 the first row starts at 3 x 16 + 2 x 3 = 54. With pitch
        // -12 top lies at 84 and row 1 at 72.
        int64_t at = (top - buffer.data()) + ((int64_t)c.y + row) * c.pitch + (int64_t)c.x * bpp;
        std::copy(line.begin(), line.end(), expected.begin() + at);
    }
    EXPECT_EQ(expected, buffer) << c.name;
}

TEST(PixelFormats, CopyPlacesRowsByPitchAndStopsAtTheDestinationHeight) {
    const CopyCase cases[] = {
        {"24-bit, packed rows", SURFACE_BGR24, 9, 8, 0, 0},
        {"24-bit, pitch longer than a row", SURFACE_BGR24, 16, 8, 0, 0},
        {"32-bit, pitch longer than a row", SURFACE_XRGB32, 20, 8, 0, 0},
        {"565, odd pitch", SURFACE_RGB565, 7, 8, 0, 0},
        {"555", SURFACE_RGB555, 6, 8, 0, 0},
        {"destination shorter than the frame", SURFACE_XRGB32, 12, 2, 0, 0},
        {"offset into the destination", SURFACE_BGR24, 16, 8, 2, 3},
        {"offset cuts the rows", SURFACE_BGR24, 16, 5, 1, 3},
        {"bottom-up destination", SURFACE_XRGB32, -12, 8, 0, 0},
    };
    for (const CopyCase& c : cases)
        CheckCopy(c);
}

TEST(PixelFormats, RefusedCopiesWriteNothing) {
    const uint8_t frame[3 * 2 * 3] = {1, 2, 3};
    // The frame is 3x2. A 32-bit row takes 12 bytes, one more than pitch 11; a 24-bit row takes 9,
    // and x 1 moves its end to byte 12, past pitch 9.
    const CopyCase cases[] = {
        {"unsupported type", SURFACE_UNSUPPORTED, 64, 4, 0, 0},
        {"type 0", 0, 64, 4, 0, 0},
        {"pitch shorter than a row", SURFACE_XRGB32, 11, 4, 0, 0},
        {"row pushed past the pitch by x", SURFACE_BGR24, 9, 4, 1, 0},
        {"first row below the destination", SURFACE_BGR24, 64, 4, 0, 4},
        {"destination height 0", SURFACE_BGR24, 64, 0, 0, 0},
    };
    for (const CopyCase& c : cases) {
        std::vector<uint8_t> buffer(64 * 8, 0xEE);
        EXPECT_FALSE(CopyFrameToBuffer(frame, 3, 2, buffer.data(), c.pitch, c.destHeight, c.x, c.y, c.type))
            << c.name;
        EXPECT_EQ(std::vector<uint8_t>(64 * 8, 0xEE), buffer) << c.name;
    }
}
