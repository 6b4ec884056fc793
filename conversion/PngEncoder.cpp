#include "PngEncoder.h"

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

static unsigned char* ZlibCompress(unsigned char* data, int length, int* outLength, int level);
static unsigned int ZlibCrc(unsigned char* data, int length) {
    return static_cast<unsigned int>(crc32(0, data, static_cast<uInt>(length)));
}

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STBIW_ZLIB_COMPRESS ZlibCompress
#define STBIW_CRC32 ZlibCrc
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Level 1 with the "up" filter on every row: measured on 640x480 frames (bench/converter.sh) it is
// the fastest setting whose files stay within 3 % of ffmpeg's PNG files (zlib level 6, no filter),
// about twice ffmpeg's speed a thread; picking a filter a row costs half the speed for 1-2 %.
const PngSettings DefaultPngSettings = {1, 2};

static unsigned char* ZlibCompress(unsigned char* data, int length, int* outLength, int level) {
    uLongf room = compressBound(static_cast<uLong>(length));
    unsigned char* out = static_cast<unsigned char*>(malloc(room));
    if (!out) return nullptr;
    if (compress2(out, &room, data, static_cast<uLong>(length), level) != Z_OK) {
        free(out);
        return nullptr;
    }
    *outLength = static_cast<int>(room);
    return out;
}

void SetPngSettings(const PngSettings& settings) {
    stbi_write_png_compression_level = settings.level;
    stbi_write_force_png_filter = settings.filter;
}

namespace {
struct SettingsAtStart {
    SettingsAtStart() { SetPngSettings(DefaultPngSettings); }
} settingsAtStart;
} // namespace

bool EncodePng(const uint8_t* bgr, uint32_t width, uint32_t height, std::vector<uint8_t>* rgb,
               std::vector<uint8_t>* png) {
    const size_t bytes = static_cast<size_t>(width) * height * 3;
    // stb counts the filtered rows (a byte more each) in an int.
    if (width == 0 || height == 0 || width > 0x7FFFFFF || bytes / 3 / width != height ||
        bytes + height > 0x7FFFFFFF)
        return false;
    rgb->resize(bytes);
    uint8_t* out = rgb->data();
    for (size_t i = 0; i < bytes; i += 3) {
        out[i] = bgr[i + 2];
        out[i + 1] = bgr[i + 1];
        out[i + 2] = bgr[i];
    }
    int length = 0;
    unsigned char* file = stbi_write_png_to_mem(out, static_cast<int>(width * 3), static_cast<int>(width),
                                                static_cast<int>(height), 3, &length);
    if (!file) return false;
    png->assign(file, file + length);
    STBIW_FREE(file);
    return true;
}
