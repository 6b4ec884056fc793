#include "TgaImage.h"

#include <cstdio>
#include <cstring>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "expandToTrueColour packs pixels for a little-endian machine"
#endif

void expandToTrueColour(const uint8_t* indices, size_t count, uint8_t* pixels, const uint8_t* palette) {
    uint64_t entries[256];
    for (int k = 0; k < 256; ++k)
        entries[k] =
            uint64_t(palette[3 * k]) | uint64_t(palette[3 * k + 1]) << 8 | uint64_t(palette[3 * k + 2]) << 16;
    size_t i = 0;
    // Four pixels as two overlapping 8-byte stores; each store's top bytes are overwritten by
    // the next, and at least one more pixel follows, so nothing lands past the buffer.
    for (; i + 4 < count; i += 4) {
        // Each entry fills 3 low bytes, so two make 6 of the 8 stored. With count 5, the stores
        // cover bytes 0-7 and 6-13 of 15, and the loop below writes the fifth pixel at 12-14.
        uint64_t a = entries[indices[i]] | entries[indices[i + 1]] << 24;
        uint64_t b = entries[indices[i + 2]] | entries[indices[i + 3]] << 24;
        memcpy(pixels + 3 * i, &a, 8);
        memcpy(pixels + 3 * i + 6, &b, 8);
    }
    for (; i < count; ++i)
        memcpy(pixels + 3 * i, &entries[indices[i]], 3);
}

size_t LayOutTgaImage(const uint8_t header[TgaHeaderSize], const uint8_t* palette, uint8_t* indices,
                      size_t count, bool trueColour, uint8_t* pixels) {
    if (trueColour) {
        memcpy(pixels, header, TgaHeaderSize);
        expandToTrueColour(indices, count, pixels + TgaHeaderSize, palette);
        return TgaHeaderSize + 3 * count;
    }
    // Header at -786, palette at -768, indices at 0: one contiguous block without moving a pixel.
    memcpy(indices - TgaIndexedPrefix, header, TgaHeaderSize);
    memcpy(indices - 768, palette, 768);
    return TgaIndexedPrefix + count;
}

bool WriteTgaFile(const std::string& name, const uint8_t* image, size_t size) {
    FILE* file = fopen(name.c_str(), "wb");
    if (!file) return false;
    // The image is already one block: no stream buffer, one write.
    setvbuf(file, nullptr, _IONBF, 0);
    bool ok = fwrite(image, 1, size, file) == size;
    // A full disk may show only when the last bytes are flushed.
    if (fclose(file) != 0) ok = false;
    // Removed after closing, so a partial image is not left behind.
    if (!ok) remove(name.c_str());
    return ok;
}

std::string JamBaseName(const char* path) {
    const char* name = path;
    if (((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':')
        name += 2;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    // Searched after the directories are cut off: "a.b/intro.part1.jam" gives "intro.part1".
    const char* dot = strrchr(name, '.');
    return dot ? std::string(name, dot) : std::string(name);
}

std::string FrameFileName(const std::string& baseName, int frameIndex) {
    char number[16];
    // Index 0 gives "_0000.tga"; the largest int needs 15 characters plus the terminator, exactly
    // 16.
    snprintf(number, sizeof number, "_%04d.tga", frameIndex);
    return baseName + number;
}
