// The WAV file a conversion writes, apart from the platform: a RIFF header with room kept for
// RF64 (EBU Tech 3306, in the layout FFmpeg's wav muxer writes with rf64=auto), so that sound
// past 4 GiB goes on in the same file. Up to 4 GiB the file is a plain RIFF WAVE whose JUNK chunk
// any reader skips; past it, RIFF becomes RF64, JUNK becomes ds64 holding the 64-bit sizes, and
// the 32-bit sizes read 0xFFFFFFFF. Builds on any system.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include "AviFileCheck.h"
#include "MovieFormat.h"

// RIFF, JUNK (28 bytes, ds64's size), a 16-byte fmt chunk and the data chunk's header.
const size_t WavFileHeaderBytes = 80;
// Where the sound begins.
const uint64_t WavDataOffset = WavFileHeaderBytes;

// Bytes of a whole file holding dataBytes of sound: header, data, the pad byte of an odd size.
uint64_t WavFileSize(uint64_t dataBytes);
// True when a file of dataBytes of sound needs RF64 (its RIFF size would not fit 32 bits).
bool WavNeedsRf64(uint64_t dataBytes);
// The header of a file holding dataBytes of sound, RIFF or RF64 as its size needs.
void BuildWavFileHeader(const PcmFormat& format, uint64_t dataBytes, uint8_t header[WavFileHeaderBytes]);

// What a WAV file's header says: its format, where the sound lies and how long it is, and
// whether the sizes in it agree with the file's size. Reads RIFF and RF64 files whatever their
// chunks before the sound (any fmt length, LIST, fact, JUNK).
struct WavFacts {
    bool rf64;
    PcmFormat format;
    uint64_t dataOffset;
    uint64_t dataBytes;
    bool sizesAgree; // RIFF (or ds64) size and data size those of the file
};
// False when the bytes hold no WAVE header with fmt and data chunks.
bool ReadWavFacts(AviBytes& file, WavFacts* facts);
