// Bink to AVI conversion on a worker thread of its own. The UI thread and the conversion thread
// share only stopRequested, progressPercent and the job's result, all atomic.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <vfw.h>
#include <atomic>
#include <string>
#include "converter/FrameSink.h"

enum class ConversionResult : int32_t {
    None = 0,              // running, finished or stopped
    SourceOpenFailed = 1,  // the Bink file cannot be opened
    TargetWriteFailed = 2, // the AVI file, a stream, a buffer or a write failed
    TargetTooLarge = 3,    // the next write would pass the AVI file interface's size limit
    SourceReadFailed = 4,  // a frame of the movie could not be decoded
    TargetIsSource = 5,    // the target is the movie's own file, under whatever name
    TargetBusy = 6,        // another conversion is writing the same target
};

struct ConversionJob {
    std::string sourcePath;   // ANSI, as the Bink library takes it
    std::wstring targetPath;
    AVICOMPRESSOPTIONS videoOptions = {};
    // When set, the frames go to this output instead of an AVI file at targetPath.
    FrameSink* sink = nullptr;
    // A file without frames (stopped before the first) still takes the target's name.
    bool keepEmptyFile = true;
    // The part of the movie converted: frameLimit frames from firstFrame (from 0). The frames
    // before it are decoded, since each may build on the one before, but not written.
    uint32_t firstFrame = 0;
    uint32_t frameLimit = 0xFFFFFFFFu;
    // Set once the file is settled, before the thread ends; every result but SourceOpenFailed
    // is stored only then, so a front end that sees it finds the file in its place.
    std::atomic<int32_t> result{0};
    // Written by the thread before it ends, for front ends that say more than the result: what
    // the output left (frames kept, the system's cause of a failure) and, for SourceReadFailed,
    // the frame (from 1) that could not be read.
    SinkReport outcome;
    uint32_t failedFrame = 0;
};

extern ConversionJob conversionJob;

// Written by the UI thread, read by the conversion thread; true while no conversion may run.
extern std::atomic<bool> stopRequested;
// 0 to 100; written by the conversion thread (and by Start), read by the dialog's timer.
extern std::atomic<int32_t> progressPercent;
// Frames of the movie and frames in the file so far (of the job's part of it); written by the
// conversion thread once the movie is open and after every frame written, for front ends that
// show counts.
extern std::atomic<uint32_t> movieFrameCount;
extern std::atomic<uint32_t> framesWritten;

class ConversionWorker {
  public:
    // Ends the previous conversion thread, then starts a new one on the job.
    bool Start(ConversionJob& job);
    // Asks the conversion thread to stop and waits until it has ended.
    void Stop();
    // True while the thread started last has not ended.
    bool ThreadRunning() const;

  private:
    HANDLE threadHandle = nullptr;
};

extern ConversionWorker conversionWorker;

// The whole conversion of job on the calling thread (the conversion thread's body).
void ConvertMovie(ConversionJob& job);
