#include "TgaHeader.h"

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
