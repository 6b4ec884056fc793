/*
 * Chooses a surface type from channel masks and copies frames into surfaces of that type.
 * CopyFrameToBuffer checks the destination, cuts the rows to what fits, and hands each row to
 * ConvertRow, which relies on those checks and does none itself.
 */
#include "PixelFormats.h"

#include <string.h>

uint32_t SurfaceTypeForFormat(uint32_t bitCount, uint32_t redMask, uint32_t greenMask, uint32_t blueMask) {
    // The masks must match exactly; the same bit count with red and blue swapped is unsupported.
    if ((bitCount == 24 || bitCount == 32) && redMask == 0xFF0000 && greenMask == 0xFF00 && blueMask == 0xFF)
        return bitCount == 24 ? SURFACE_BGR24 : SURFACE_XRGB32;
    if (bitCount == 16 && redMask == 0xF800 && greenMask == 0x07E0 && blueMask == 0x001F)
        return SURFACE_RGB565;
    if (bitCount == 16 && redMask == 0x7C00 && greenMask == 0x03E0 && blueMask == 0x001F)
        return SURFACE_RGB555;
    return SURFACE_UNSUPPORTED;
}

uint32_t SurfaceBytesPerPixel(uint32_t type) {
    switch (type) {
    case SURFACE_BGR24:
        return 3;
    case SURFACE_XRGB32:
        return 4;
    case SURFACE_RGB565:
    case SURFACE_RGB555:
        return 2;
    default:
        return 0;
    }
}

static void ConvertRow(const uint8_t* src, uint32_t width, uint8_t* out, uint32_t type) {
    switch (type) {
    case SURFACE_BGR24:
        memcpy(out, src, (size_t)width * 3);
        break;
    case SURFACE_XRGB32:
        for (uint32_t i = 0; i < width; i++, src += 3, out += 4) {
            out[0] = src[0];
            out[1] = src[1];
            out[2] = src[2];
            out[3] = 0xFF;
        }
        break;
    case SURFACE_RGB565:
        for (uint32_t i = 0; i < width; i++, src += 3, out += 2) {
            // Low bits are dropped: red 255, green 128, blue 8 become 31, 32 and 1, packed as
            // 0xFC01 and stored as 01 FC.
            uint32_t v = (src[2] >> 3) << 11 | (src[1] >> 2) << 5 | src[0] >> 3;
            out[0] = (uint8_t)v;
            out[1] = (uint8_t)(v >> 8);
        }
        break;
    case SURFACE_RGB555:
        for (uint32_t i = 0; i < width; i++, src += 3, out += 2) {
            // Green keeps only 5 bits here, so the same colour becomes 31, 16 and 1, packed as
            // 0x7E01.
            uint32_t v = (src[2] >> 3) << 10 | (src[1] >> 3) << 5 | src[0] >> 3;
            out[0] = (uint8_t)v;
            out[1] = (uint8_t)(v >> 8);
        }
        break;
    }
}

bool CopyFrameToBuffer(const uint8_t* frame, uint32_t width, uint32_t height, uint8_t* dest, int32_t pitch,
                       uint32_t destHeight, uint32_t x, uint32_t y, uint32_t type) {
    uint32_t bytes = SurfaceBytesPerPixel(type);
    if (!bytes || !frame || !dest || y >= destHeight) return false;
    int64_t span = pitch < 0 ? -(int64_t)pitch : pitch;
    // Excess width is refused, while excess height is cut below.
    if (span < ((int64_t)x + width) * bytes) return false;
    // With destHeight 100 and y 90, a 20-row frame writes 10 rows. The check of y above keeps the
    // subtraction from wrapping.
    uint32_t rows = destHeight - y < height ? destHeight - y : height;
    for (uint32_t row = 0; row < rows; row++) {
        // Signed 64-bit arithmetic lets a negative pitch step to lower addresses; dest must then
        // point at row 0, the highest in memory.
        uint8_t* out = dest + ((int64_t)y + row) * pitch + (int64_t)x * bytes;
        ConvertRow(frame + (size_t)row * width * 3, width, out, type);
    }
    return true;
}
