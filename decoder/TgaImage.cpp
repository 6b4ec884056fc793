#include "TgaImage.h"

#include <cstdio>
#include <cstring>

static void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void BuildTgaHeader(uint8_t header[TgaHeaderSize], int32_t width, int32_t height, bool trueColour) {
    memset(header, 0, TgaHeaderSize);
    if (trueColour) {
        header[2] = 2;
        header[16] = 24;
    } else {
        header[1] = 1;
        header[2] = 1;
        Put16(header + 5, 256);
        header[7] = 24;
        header[16] = 8;
    }
    Put16(header + 12, uint32_t(width));
    Put16(header + 14, uint32_t(height));
    header[17] = 0x20;
}

void expandToTrueColour(const uint8_t* indices, size_t count, uint8_t* pixels, const uint8_t* palette) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = palette + 3 * indices[i];
        pixels[3 * i] = entry[0];
        pixels[3 * i + 1] = entry[1];
        pixels[3 * i + 2] = entry[2];
    }
}

bool WriteTgaFile(const std::string& name, const uint8_t header[TgaHeaderSize], const uint8_t* palette,
                  const uint8_t* indices, size_t count, bool trueColour, uint8_t* pixels) {
    FILE* file = fopen(name.c_str(), "wb");
    if (!file) return false;
    bool ok = fwrite(header, 1, TgaHeaderSize, file) == TgaHeaderSize;
    if (trueColour) {
        expandToTrueColour(indices, count, pixels, palette);
        ok = ok && fwrite(pixels, 1, 3 * count, file) == 3 * count;
    } else {
        ok = ok && fwrite(palette, 1, 768, file) == 768;
        ok = ok && fwrite(indices, 1, count, file) == count;
    }
    // A full disk may show only when the last bytes are flushed.
    if (fclose(file) != 0) ok = false;
    if (!ok) remove(name.c_str());
    return ok;
}

std::string JamBaseName(const char* path) {
    const char* name = path;
    if (((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':')
        name += 2;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    const char* dot = strrchr(name, '.');
    return dot ? std::string(name, dot) : std::string(name);
}

std::string FrameFileName(const std::string& baseName, int frameIndex) {
    char number[16];
    snprintf(number, sizeof number, "_%04d.tga", frameIndex);
    return baseName + number;
}
