// Where a conversion's frames go. The conversion loop hands every frame with its sound to one
// sink and does not know which format it feeds; the AVI file (AviSink) is one such sink.
//
// Calling order, on one thread: Begin; then for every frame Fits and WriteFrame; then Finish,
// also after any failure (or Abort, to keep nothing). Begin's and WriteFrame's failures are
// described by Report, as is what Finish left for the user.
#pragma once

#include <stdint.h>
#include "MovieFormat.h"

struct SinkMovie {
    const char* sourcePath; // the movie's file, which no output may overwrite
    uint32_t width, height;
    uint32_t rate, divisor; // frames per second: rate / divisor, as the movie gives them
    uint32_t frameCount;
    // The movie's number (from 0) of the first frame handed over; 0 unless a part is converted.
    uint32_t firstFrame;
    // Frames of the part converted when it is not the whole movie, else 0.
    uint32_t partFrames;
    bool hasAudio;
    PcmFormat audio; // when hasAudio
    // The most sound bytes of one frame (the track's largest): no frame's sound is longer.
    uint32_t audioFrameMost;
};

struct SinkFrame {
    uint32_t index; // in the output, from 0 (the movie's frame firstFrame + index)
    // width * height pixels of 3 bytes (blue, green, red), top row first, rows width * 3 bytes
    // apart: the decoded frame as BinkCopyToBuffer writes it for surface type 1.
    const uint8_t* pixels;
    // The frame's sound as BinkGetTrackData gives it (PCM in the movie's format); 0 bytes when
    // there is none.
    const uint8_t* audio;
    uint32_t audioBytes;
};

enum class SinkFailure : int32_t {
    None = 0,
    TargetIsSource, // the target is the movie's own file, under whatever name
    TargetBusy,     // another conversion is writing the same target
    Create,         // the output's file cannot be created
    Streams,        // the output cannot take this movie (its streams or compressor)
    Write,          // a frame or its sound could not be written
    Close,          // the output is not whole on disk after closing
    Replace,        // the finished output cannot take the target's name
};

struct SinkReport {
    SinkFailure failure = SinkFailure::None;
    // What the system gave as the cause (a Win32 error code or an HRESULT); 0 when it gave none.
    uint32_t systemError = 0;
    // After Finish: frames a reader gets from what was left under the target's name.
    uint32_t framesKept = 0;
    bool kept = false;    // an output is under the target's name (the previous one is replaced)
    bool removed = false; // what was written could not be made whole and was removed
    // The conversion did not finish and an earlier output had the target's name: it is left as
    // it was, and what this run wrote is removed.
    bool earlierKept = false;
    // An image sequence whose move into place failed (Replace): the files moved before it.
    uint32_t filesPlaced = 0;
};

class FrameSink {
  public:
    virtual ~FrameSink() {}
    // Creates the output for the movie; false when it cannot (Report says why).
    virtual bool Begin(const SinkMovie& movie) = 0;
    // False when one more frame with audioBytes of sound would carry the output past what its
    // format can hold; the conversion then stops before that frame.
    virtual bool Fits(uint32_t audioBytes) const = 0;
    virtual bool WriteFrame(const SinkFrame& frame) = 0;
    // Ends the output after the last frame, a stop or a failure: what was written becomes a
    // whole output under the target's name, or is removed; an earlier target is replaced only
    // by a finished conversion (every frame of the movie, no failure).
    virtual void Finish() = 0;
    // Ends the output and removes what it wrote; the target stays as it was.
    virtual void Abort() = 0;
    virtual const SinkReport& Report() const = 0;
};
