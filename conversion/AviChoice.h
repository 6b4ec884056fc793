// Which AVI a conversion writes, decided before its first frame: through the Video for Windows
// AVI file interface, as always, when the movie's full frames fit under that interface's limit
// (whatever compressor is chosen: the files that fit stay exactly what they were), and as
// AVI 2.0 otherwise. Portable.
#pragma once

#include <stdint.h>
#include "FrameSink.h"

// Most bytes the whole movie takes in full frames through the AVI file interface: its headers
// and closing (AviFileMargin), every frame's chunk and its sound's, and the index. The sound is
// counted from the movie's rate with a sample a frame and a second to spare, so that rounding in
// the movie's own sound does not carry a file over the limit after all.
uint64_t FullFrameAviBytes(const SinkMovie& movie);

// True: the AVI file interface; false: AVI 2.0. limit is AviFileLimit but in tests.
bool UsesAviInterface(const SinkMovie& movie, uint64_t limit);

// The RIFF size switch of tests: a positive decimal number of bytes (at least 4096) that stands
// for both the AVI file interface's limit and AVI 2.0's RIFF chunk size; 0 for anything else.
uint64_t RiffSwitchBytes(const char* text);
