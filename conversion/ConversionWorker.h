// A movie decoded frame by frame into the job's FrameSink, on a thread of its own or on the
// caller's. The worker knows no output format: the front end builds the sink and owns it. The
// front end and the conversion thread share only the job's atomics and, once the thread has
// ended, its outcome.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <atomic>
#include <string>
#include "FrameSink.h"

enum class ConversionResult : int32_t {
    None = 0,              // running, finished or stopped
    SourceOpenFailed = 1,  // the Bink file cannot be opened
    TargetWriteFailed = 2, // the output, a buffer or a write failed
    TargetTooLarge = 3,    // the next frame would carry the output past what its format can hold
    SourceReadFailed = 4,  // a frame of the movie could not be decoded
    TargetIsSource = 5,    // the target is the movie's own file, under whatever name
    TargetBusy = 6,        // another conversion is writing the same target
};

struct ConversionJob {
    std::string sourcePath; // ANSI, as the Bink library takes it
    // Where the frames go; set before the start, and kept alive until the thread has ended.
    FrameSink* sink = nullptr;
    // The part of the movie converted: frameLimit frames from firstFrame (from 0). The frames
    // before it are decoded, since each may build on the one before, but not written.
    uint32_t firstFrame = 0;
    uint32_t frameLimit = 0xFFFFFFFFu;

    // Set by the front end to stop; the conversion ends after the frame being written. True
    // while no conversion may run.
    std::atomic<bool> stopRequested{true};
    // 0 to 100; written by the conversion thread (and by Start).
    std::atomic<int32_t> progressPercent{0};
    // Frames of the movie and frames handed to the sink so far; written by the conversion
    // thread once the movie is open and after every frame written.
    std::atomic<uint32_t> movieFrameCount{0};
    std::atomic<uint32_t> framesWritten{0};
    // SourceOpenFailed is stored as soon as it is known; every other result only once the sink
    // is finished, so a front end that sees it finds the output in its place.
    std::atomic<int32_t> result{0};
    // Written by the thread before it ends, for front ends that say more than the result: what
    // the output left (frames kept, the system's cause of a failure) and, for SourceReadFailed,
    // the frame (from 1) that could not be read.
    SinkReport outcome;
    uint32_t failedFrame = 0;
};

// The thread of one job at a time.
class ConversionWorker {
  public:
    ConversionWorker() {}
    ConversionWorker(const ConversionWorker&) = delete;
    ConversionWorker& operator=(const ConversionWorker&) = delete;

    // The thread's body: ConvertMovie, or a front end's own around it.
    using Body = void (*)(ConversionJob& job);
    // Ends the previous conversion thread, then starts a new one running body on the job.
    bool Start(ConversionJob& job, Body body = nullptr);
    // Asks the conversion thread to stop and waits until it has ended.
    void Stop();
    // True while the thread started last has not ended.
    bool ThreadRunning() const;
    // Waits up to milliseconds for the thread started last to end; true once it has (or when
    // none was started), so a front end that shows progress between waits sees the end at once.
    bool WaitForEnd(DWORD milliseconds) const;

  private:
    HANDLE threadHandle = nullptr;
    ConversionJob* job = nullptr;
};

// The whole conversion of job on the calling thread (the conversion thread's body).
void ConvertMovie(ConversionJob& job);
