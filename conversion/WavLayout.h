// The WAV file a conversion writes, apart from the platform. Its header is chosen before the
// first frame, from the most sound the conversion can give:
// - sound that fits a RIFF WAV gets the canonical 44-byte header (SequenceLogic.h), the file
//   every earlier conversion wrote, byte for byte;
// - sound that may pass 4 GiB gets a RIFF header with room kept for RF64 (EBU Tech 3306, in the
//   layout FFmpeg's wav muxer writes with rf64=auto). Up to 4 GiB that file is a plain RIFF WAVE
//   whose JUNK chunk any reader skips; past it, RIFF becomes RF64, JUNK becomes ds64 holding the
//   64-bit sizes, and the 32-bit sizes read 0xFFFFFFFF. The header is written for the sound kept
//   when the file is closed, so a run stopped early still leaves a plain RIFF WAVE.
// A 44-byte file cannot grow into RF64 (the ds64 chunk has no room), so should its sound still
// reach 4 GiB the conversion stops there, the file whole, as a RIFF WAV's limit.
// Builds on any system.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include "AviFileCheck.h"
#include "CompleteTarget.h"
#include "MovieFormat.h"

enum class WavForm {
    Riff,      // the 44-byte header: sound that cannot pass a RIFF size
    Rf64Ready, // the 80-byte header with JUNK, RF64 past 4 GiB
};

// The most sound bytes a conversion of the movie (or of its part: movie.frames frames) can
// write, from what is known before its first frame. Every frame's sound is cut at
// frameSoundMost, so frames * frameSoundMost (in whole samples) bounds it for certain; the
// movie's length at the byte rate, with one frame's most sound for the lead the first frame
// carries and a second to spare, is the tighter bound of any movie whose sound lasts as long as
// its pictures. The smaller of the two; 0 for no sound.
uint64_t MostSoundOf(const TargetShape& movie);
// The header for that sound: Riff when it fits one.
WavForm WavFormFor(uint64_t mostSound);

// The largest header, of any form.
const size_t WavMostHeaderBytes = 80;
size_t WavHeaderSize(WavForm form);
// The most sound bytes a file of the form holds.
uint64_t WavSoundLimit(WavForm form);
// Bytes of a whole file of the form holding dataBytes of sound (at most its limit).
uint64_t WavFileSizeOf(WavForm form, uint64_t dataBytes);
// The header of a file of the form holding dataBytes of sound (at most its limit), in
// WavHeaderSize(form) bytes.
void BuildWavHeaderOf(WavForm form, const PcmFormat& format, uint64_t dataBytes,
                      uint8_t header[WavMostHeaderBytes]);

// The Rf64Ready form:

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
