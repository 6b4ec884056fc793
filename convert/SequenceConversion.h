// A whole conversion of one movie into an image sequence or a WAV file, on the calling thread:
// the Bink calls in frame order, the frames handed to a SequenceWriter. Reports through the
// conversion's shared values (stopRequested, movieFrameCount, framesWritten, progressPercent).
#pragma once

#include <windows.h>
#include <stdint.h>
#include <string>
#include "SequenceWriter.h"

enum class SequenceEnd {
    Converted,
    Stopped,      // stopRequested before the last frame
    OpenFailed,   // the movie cannot be opened
    ReadFailed,   // a frame could not be decoded or copied
    WriteFailed,  // a file could not be made or written (error says why)
    SoundTooLong, // the WAV would pass its 4 GB limit
};

struct SequenceOutcome {
    SequenceEnd end = SequenceEnd::Converted;
    uint32_t kept = 0;   // frames kept (images from the first on, or frames of sound in the WAV)
    uint32_t total = 0;  // frames of the movie
    uint32_t failedFrame = 0; // the frame (from 1) whose reading failed
    DWORD error = 0;
    uint64_t bytes = 0;  // of the files kept
    bool sound = false;
};

// Opens the movie (an ANSI path, as the Bink library takes it) and writes its frames to target.
void ConvertToSequence(const std::string& source, const std::string& movieName, const SequenceTarget& target,
                       SequenceOutcome* outcome);
