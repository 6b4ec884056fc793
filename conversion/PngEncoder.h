// 24-bit PNG images from the decoder's blue-green-red pixels, through stb_image_write with zlib
// as its compressor. Safe on several threads at once once the settings are made.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <vector>

struct PngSettings {
    int level;  // zlib's level, 1 to 9
    int filter; // the PNG row filter of every row, 0 to 4; -1 picks one a row
};
extern const PngSettings DefaultPngSettings;

// Sets what every later EncodePng uses; call before any encoding thread starts.
void SetPngSettings(const PngSettings& settings);

// The PNG file of a width x height picture of packed rows (width * 3 bytes, blue, green, red,
// top row first). rgb is the caller's scratch row store. False when memory runs out.
bool EncodePng(const uint8_t* bgr, uint32_t width, uint32_t height, std::vector<uint8_t>* rgb,
               std::vector<uint8_t>* png);
