// Numbers written into bytes least significant first, as RIFF files (AVI, WAV) hold them. Builds
// on any system.
#pragma once

#include <stdint.h>

// The low 16 bits of v.
inline void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
