// An AVI 2.0 file (as OpenDmlWriter writes it) judged from its own bytes, and the cut-back of
// one that is not whole to its last whole frame, with its indexes rewritten. Reads the headers,
// the chunk headers and the indexes, never the frames' data. Builds on any system.
#pragma once

#include <stdint.h>
#include <vector>
#include "AviFileCheck.h"

struct OpenDmlFacts {
    bool whole;           // every check of CheckOpenDmlFile holds
    uint32_t riffChunks;  // RIFF 'AVI ' and the RIFF 'AVIX' after it
    uint32_t videoFrames; // video chunks in the movi lists
    uint64_t audioBytes;  // sound bytes in the movi lists
};

// Whole: RIFF 'AVI ' with hdrl (avih, a strl with strh, strf and indx a stream, the first for
// video; odml with dmlh), one movi and idx1; then only RIFF 'AVIX' chunks each holding one movi,
// the last ending where the file ends. Every movi holds chunks of the file's streams, one ix##
// a stream and nothing else but JUNK; each ix## lists its stream's chunks of that movi in order,
// idx1 every chunk of the first, with the same key frames; each super index lists the ix## of
// its stream, one a RIFF chunk, with their durations; strh lengths, dmlh and avih (the first RIFF
// chunk's frames) agree with the chunks.
OpenDmlFacts CheckOpenDmlFile(AviBytes& file);

// Cut the file at `end`, write `tail` (the last RIFF chunk's ix## chunks, and idx1 when that is
// the first) there, and write each of `words` in place; the file keeps its frames up to the last
// whole one (as in AviCutBack) and at most maxFrames. RIFF chunks before the last one kept stay
// as they are.
struct OpenDmlCutBack {
    uint64_t end;
    uint32_t videoFrames;
    uint64_t audioBytes;
    uint32_t riffChunks;
    std::vector<uint8_t> tail;
    std::vector<AviCutBack::Word> words; // sizes, counts, super index entries, flags
};

// keyFrames: the video frames (from 0) written as key frames, ascending; null when unknown, and
// then only the first frame of a compressed stream is flagged as one. False when the file does
// not begin with readable headers and a movi list.
bool PlanOpenDmlCutBack(AviBytes& file, uint32_t maxFrames, const std::vector<uint32_t>* keyFrames,
                        OpenDmlCutBack* plan);
