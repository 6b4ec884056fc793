// Surface types of the stand-in library and the copy of a decoded frame into a surface.
#pragma once

#include <stdint.h>

const uint32_t SURFACE_BGR24 = 1;  // 3 bytes: blue, green, red
const uint32_t SURFACE_XRGB32 = 2; // 4 bytes: blue, green, red, 0xFF
const uint32_t SURFACE_RGB565 = 3; // 16-bit little-endian words, red in the top 5 bits
const uint32_t SURFACE_RGB555 = 4; // 16-bit little-endian words, top bit 0
// Named for a pixel format nothing can be written in; BinkCopyToBuffer refuses it.
const uint32_t SURFACE_UNSUPPORTED = 0xFFFFFFFFu;

// The type for an RGB pixel format given by its bit count and channel masks.
uint32_t SurfaceTypeForFormat(uint32_t bitCount, uint32_t redMask, uint32_t greenMask, uint32_t blueMask);
// 0 for a type that cannot be written.
uint32_t SurfaceBytesPerPixel(uint32_t type);

// Writes a frame of packed 24-bit pixels (blue, green, red; top row first) at column x, row y
// of the destination, whose rows are pitch bytes apart; at most destHeight - y rows. Refuses
// (false, nothing written) an unknown type, a pitch too small for a row, or y past the end.
bool CopyFrameToBuffer(const uint8_t* frame, uint32_t width, uint32_t height, uint8_t* dest, int32_t pitch,
                       uint32_t destHeight, uint32_t x, uint32_t y, uint32_t type);
