// Quillet's TGA output: whole images laid out in one block and written in one go, and the names
// of the frames' files. The header itself is shared (TgaHeader.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include "TgaHeader.h"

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
