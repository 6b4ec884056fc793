// The palette as the decoder keeps it: a file's red, green, blue entries stored blue, green, red.
#pragma once

#include "JamWriter.h"

inline Bytes Swapped(const Bytes& rgb) {
    Bytes bgr(768);
    for (int k = 0; k < 256; ++k) {
        bgr[3 * k] = rgb[3 * k + 2];
        bgr[3 * k + 1] = rgb[3 * k + 1];
        bgr[3 * k + 2] = rgb[3 * k];
    }
    return bgr;
}
