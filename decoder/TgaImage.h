// Truevision TGA output: uncompressed, top-left origin, no ID, no footer. 8-bit images carry a
// 256-entry colour map (blue, green, red); 24-bit images carry blue, green, red pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

const size_t TgaHeaderSize = 18;

void BuildTgaHeader(uint8_t header[TgaHeaderSize], int32_t width, int32_t height, bool trueColour);
void expandToTrueColour(const uint8_t* indices, size_t count, uint8_t* pixels, const uint8_t* palette);
// Room in front of the indices that an 8-bit image needs to be one block: header and colour map.
const size_t TgaIndexedPrefix = TgaHeaderSize + 768;

// Lays out a whole image and returns its size. 8-bit: the header and palette go into the
// TgaIndexedPrefix bytes before indices, and the image starts there. 24-bit: the image goes into
// pixels, TgaHeaderSize + 3 x count bytes.
size_t LayOutTgaImage(const uint8_t header[TgaHeaderSize], const uint8_t* palette, uint8_t* indices,
                      size_t count, bool trueColour, uint8_t* pixels);
// One write of the whole file. False when it cannot be created or fully written, in which case
// nothing of it is left behind.
bool WriteTgaFile(const std::string& name, const uint8_t* image, size_t size);

// The file-name part of a path: no drive, no directory, no extension.
std::string JamBaseName(const char* path);
// base_NNNN.tga, at least four digits.
std::string FrameFileName(const std::string& baseName, int frameIndex);
