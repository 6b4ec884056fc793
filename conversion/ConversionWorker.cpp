#include "ConversionWorker.h"

#include <process.h>
#include <stdlib.h>
#include <string.h>
#include "BinkApi.h"
#include "MovieFormat.h"

static const uint32_t ConversionOpenFlags = BINK_NO_READ_THREAD | BINK_NO_SKIP | BINK_SND_TRACK;

static void Fail(ConversionJob& job, ConversionResult result) {
    job.result.store(static_cast<int32_t>(result));
}

// Writes frames until the last one, a stop request, a frame that cannot be read or written, or
// one that would take the output past its limit; None unless one of the last three ended it.
static ConversionResult WriteFrames(ConversionJob& job, HBINK movie, HBINKTRACK track, uint8_t* pixelBuffer,
                                    uint8_t* audioBuffer, uint32_t first, uint32_t count) {
    FrameSink& sink = *job.sink;
    const uint32_t width = movie->width;
    const uint32_t height = movie->height;
    const uint32_t last = first + count; // the movie's frame number, from 1, of the last frame written
    for (;;) {
        if (job.stopRequested.load()) return ConversionResult::None;
        // Stopped before a frame that cannot be decoded: the file keeps the frames before it.
        if (BinkDoFrame(movie) != 0) {
            job.failedFrame = movie->currentFrame;
            return ConversionResult::SourceReadFailed;
        }
        uint32_t audioBytes = 0;
        if (track) {
            audioBytes = BinkGetTrackData(track, audioBuffer);
            if (audioBytes > track->maxSize) audioBytes = track->maxSize;
        }
        // Before the part converted: decoded, its sound taken off the track, nothing written.
        if (movie->currentFrame <= first) {
            BinkNextFrame(movie);
            continue;
        }
        // Stopped before the frame, so that the file keeps its video and sound of one length.
        if (!sink.Fits(audioBytes)) return ConversionResult::TargetTooLarge;
        BinkCopyToBuffer(movie, pixelBuffer, static_cast<int32_t>(width * 3), height, 0, 0, BINK_SURFACE24);
        const uint32_t current = movie->currentFrame;
        job.progressPercent.store(ProgressPercent(current - first, count));
        SinkFrame frame = {current - 1 - first, pixelBuffer, audioBuffer, audioBytes};
        if (!sink.WriteFrame(frame)) return ConversionResult::TargetWriteFailed;
        job.framesWritten.store(current - first);
        if (current >= last || current >= movie->frameCount) {
            job.progressPercent.store(100);
            return ConversionResult::None;
        }
        BinkNextFrame(movie);
    }
}

static ConversionResult ResultOf(SinkFailure failure) {
    switch (failure) {
    case SinkFailure::None:
        return ConversionResult::None;
    case SinkFailure::TargetIsSource:
        return ConversionResult::TargetIsSource;
    case SinkFailure::TargetBusy:
        return ConversionResult::TargetBusy;
    default:
        return ConversionResult::TargetWriteFailed;
    }
}

void ConvertMovie(ConversionJob& job) {
    const std::string sourcePath = job.sourcePath;

    job.movieFrameCount.store(0);
    job.framesWritten.store(0);
    job.outcome = SinkReport();
    job.failedFrame = 0;
    BinkSetSoundTrack(0, nullptr);
    HBINK movie = BinkOpen(sourcePath.c_str(), ConversionOpenFlags);
    if (!movie) {
        Fail(job, ConversionResult::SourceOpenFailed);
        return;
    }

    // A part that reaches past the movie is cut at its end.
    const uint32_t first = job.firstFrame < movie->frameCount ? job.firstFrame : movie->frameCount;
    const uint32_t count =
        job.frameLimit < movie->frameCount - first ? job.frameLimit : movie->frameCount - first;
    job.movieFrameCount.store(count);
    HBINKTRACK track = BinkOpenTrack(movie, 0);
    SinkMovie about = {};
    about.sourcePath = sourcePath.c_str();
    about.width = movie->width;
    about.height = movie->height;
    about.rate = movie->frameRate;
    about.divisor = movie->frameRateDiv;
    about.frameCount = movie->frameCount;
    about.firstFrame = first;
    about.partFrames = count == movie->frameCount ? 0 : count;
    about.hasAudio = track != nullptr;
    uint8_t* audioBuffer = nullptr;
    bool buffersReady = true;
    if (track) {
        audioBuffer = static_cast<uint8_t*>(malloc(track->maxSize ? track->maxSize : 1));
        if (!audioBuffer) buffersReady = false;
        about.audio = MakePcmFormat(track->frequency, track->bits, track->channels);
        about.audioFrameMost = track->maxSize;
    }
    uint32_t pixelBytes = 0;
    uint8_t* pixelBuffer = nullptr;
    if (DecodedFrameBytes(movie->width, movie->height, &pixelBytes))
        pixelBuffer = static_cast<uint8_t*>(malloc(pixelBytes));
    if (!pixelBuffer) buffersReady = false;

    ConversionResult result = ConversionResult::TargetWriteFailed;
    if (buffersReady && job.sink) {
        FrameSink& sink = *job.sink;
        if (!sink.Begin(about)) {
            result = ResultOf(sink.Report().failure);
        } else if (count == 0) {
            result = ConversionResult::None;
            job.progressPercent.store(100);
        } else {
            result = WriteFrames(job, movie, track, pixelBuffer, audioBuffer, first, count);
        }
        // What was written stays the user's to keep: the sink leaves it whole or removes it.
        sink.Finish();
        job.outcome = sink.Report();
        // A file that is not whole on disk is not a finished conversion.
        if (result == ConversionResult::None || result == ConversionResult::TargetTooLarge) {
            const ConversionResult closed = ResultOf(sink.Report().failure);
            if (closed != ConversionResult::None) result = closed;
        }
    }

    free(pixelBuffer);
    free(audioBuffer);
    if (track) BinkCloseTrack(track);
    BinkClose(movie);
    if (result != ConversionResult::None) Fail(job, result);
}

struct ThreadStart {
    ConversionJob* job;
    ConversionWorker::Body body;
};

static unsigned __stdcall ConversionThread(void* argument) {
    ThreadStart start = *static_cast<ThreadStart*>(argument);
    delete static_cast<ThreadStart*>(argument);
    start.body(*start.job);
    return 0;
}

// Ends the thread started last, if it still runs; a finished thread's handle answers at once.
static void WaitForThread(HANDLE thread) {
    if (thread) WaitForSingleObject(thread, INFINITE);
}

bool ConversionWorker::Start(ConversionJob& next, Body threadBody) {
    Stop();
    if (threadHandle) CloseHandle(threadHandle);
    threadHandle = nullptr;
    job = &next;
    next.stopRequested.store(false);
    next.progressPercent.store(0);
    ThreadStart* start = new ThreadStart{&next, threadBody ? threadBody : ConvertMovie};
    uintptr_t handle = _beginthreadex(nullptr, 0, ConversionThread, start, 0, nullptr);
    if (handle == 0 || handle == static_cast<uintptr_t>(-1)) {
        delete start;
        next.stopRequested.store(true);
        return false;
    }
    threadHandle = reinterpret_cast<HANDLE>(handle);
    return true;
}

void ConversionWorker::Stop() {
    if (job) job->stopRequested.store(true);
    WaitForThread(threadHandle);
}

bool ConversionWorker::ThreadRunning() const {
    return threadHandle && WaitForSingleObject(threadHandle, 0) == WAIT_TIMEOUT;
}

bool ConversionWorker::WaitForEnd(DWORD milliseconds) const {
    return !threadHandle || WaitForSingleObject(threadHandle, milliseconds) != WAIT_TIMEOUT;
}
