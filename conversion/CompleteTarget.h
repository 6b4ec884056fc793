// Whether a file on disk already holds what a conversion of a movie would write, judged from its
// own bytes: -n keeps a target only when it is the movie, whole, and converts it again otherwise.
// Reads headers, chunk headers and indexes, never the pictures. Builds on any system.
#pragma once

#include <stdint.h>
#include "AviFileCheck.h"
#include "AviLogic.h"

// What a conversion of the movie gives.
struct TargetShape {
    uint32_t width, height;
    uint32_t rate, divisor; // frames a second, rate / divisor
    uint32_t frames;
    bool sound;
    PcmFormat pcm;           // with sound
    uint32_t frameSoundMost; // the most sound bytes of one frame (the track's largest)
};

// Sound bytes of the movie's length: its duration at the format's byte rate, give or take one
// frame's most sound and a sample (the library hands sound over a frame at a time, the first
// frame with some ahead).
struct SoundRange {
    uint64_t least, most;
};
SoundRange MovieSoundRange(const TargetShape& movie);

// An AVI file that is whole, of the movie's picture size, rate and frame count, with one sound
// stream of the movie's format and length when the movie has sound and none when it has none.
bool AviHoldsMovie(AviBytes& file, const TargetShape& movie);
// A PNG image whole: the signature, IHDR first with the movie's size as 8-bit RGB, chunks one
// after another up to IEND, which ends the file.
bool PngHoldsFrame(AviBytes& file, uint32_t width, uint32_t height);
// A TGA image whole: the header the conversion writes (tgaHeader, 18 bytes) and exactly the
// bytes of a 24-bit picture of the movie's size after it.
bool TgaHoldsFrame(AviBytes& file, const uint8_t* tgaHeader, uint32_t width, uint32_t height);
// A WAV file (RIFF, or RF64 past 4 GiB) of the movie's sound format and length, its header
// agreeing with the file's size.
bool WavHoldsSound(AviBytes& file, const TargetShape& movie);
