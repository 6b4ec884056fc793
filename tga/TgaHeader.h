// Truevision TGA header: uncompressed, top-left origin, no ID, no footer. 8-bit images carry a
// 256-entry colour map (blue, green, red); 24-bit images carry blue, green, red pixels.
#pragma once

#include <cstddef>
#include <cstdint>

const size_t TgaHeaderSize = 18;

void BuildTgaHeader(uint8_t header[TgaHeaderSize], int32_t width, int32_t height, bool trueColour);
