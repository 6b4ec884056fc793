#include "converter/ConversionWorker.h"

#include <process.h>
#include <stdlib.h>
#include <string.h>
#include "converter/OpenDmlSink.h"
#include "converter/ConverterLogic.h"
#include "playback/BinkApi.h"

ConversionJob conversionJob;
ConversionWorker conversionWorker;
std::atomic<bool> stopRequested{true};
std::atomic<int32_t> progressPercent{0};
std::atomic<uint32_t> movieFrameCount{0};
std::atomic<uint32_t> framesWritten{0};

static const uint32_t ConversionOpenFlags = BINK_NO_READ_THREAD | BINK_NO_SKIP | BINK_SND_TRACK;

static void Fail(ConversionJob& job, ConversionResult result) {
    job.result.store(static_cast<int32_t>(result));
}

// Writes frames until the last one, a stop request, a frame that cannot be read or written, or
// one that would take the output past its limit; None unless one of the last three ended it.
static ConversionResult WriteFrames(HBINK movie, HBINKTRACK track, FrameSink& sink, uint8_t* pixelBuffer,
                                    uint8_t* audioBuffer, uint32_t* failedFrame) {
    const uint32_t width = movie->width;
    const uint32_t height = movie->height;
    for (;;) {
        if (stopRequested.load()) return ConversionResult::None;
        // Stopped before a frame that cannot be decoded: the file keeps the frames before it.
        if (BinkDoFrame(movie) != 0) {
            *failedFrame = movie->currentFrame;
            return ConversionResult::SourceReadFailed;
        }
        uint32_t audioBytes = 0;
        if (track) {
            audioBytes = BinkGetTrackData(track, audioBuffer);
            if (audioBytes > track->maxSize) audioBytes = track->maxSize;
        }
        // Stopped before the frame, so that the file keeps its video and sound of one length.
        if (!sink.Fits(audioBytes)) return ConversionResult::TargetTooLarge;
        BinkCopyToBuffer(movie, pixelBuffer, static_cast<int32_t>(width * 3), height, 0, 0, BINK_SURFACE24);
        const uint32_t current = movie->currentFrame;
        progressPercent.store(ProgressPercent(current, movie->frameCount));
        SinkFrame frame = {current - 1, pixelBuffer, audioBuffer, audioBytes};
        if (!sink.WriteFrame(frame)) return ConversionResult::TargetWriteFailed;
        framesWritten.store(current);
        if (current >= movie->frameCount) {
            progressPercent.store(100);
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
    const std::wstring targetPath = job.targetPath;

    movieFrameCount.store(0);
    framesWritten.store(0);
    job.outcome = SinkReport();
    job.failedFrame = 0;
    BinkSetSoundTrack(0, nullptr);
    HBINK movie = BinkOpen(sourcePath.c_str(), ConversionOpenFlags);
    if (!movie) {
        Fail(job, ConversionResult::SourceOpenFailed);
        // The dialog reports the failure; the thread waits to be stopped.
        while (!stopRequested.load())
            Sleep(50);
        return;
    }

    movieFrameCount.store(movie->frameCount);
    HBINKTRACK track = BinkOpenTrack(movie, 0);
    SinkMovie about = {};
    about.sourcePath = sourcePath.c_str();
    about.width = movie->width;
    about.height = movie->height;
    about.rate = movie->frameRate;
    about.divisor = movie->frameRateDiv;
    about.frameCount = movie->frameCount;
    about.hasAudio = track != nullptr;
    uint8_t* audioBuffer = nullptr;
    bool buffersReady = true;
    if (track) {
        audioBuffer = static_cast<uint8_t*>(malloc(track->maxSize ? track->maxSize : 1));
        if (!audioBuffer) buffersReady = false;
        about.audio = MakePcmFormat(track->frequency, track->bits, track->channels);
    }
    FrameBufferSizes sizes = {};
    uint8_t* pixelBuffer = nullptr;
    if (ComputeFrameBufferSizes(movie->width, movie->height, &sizes))
        pixelBuffer = static_cast<uint8_t*>(malloc(sizes.pixelBytes));
    if (!pixelBuffer) buffersReady = false;

    ConversionResult result = ConversionResult::TargetWriteFailed;
    if (buffersReady) {
        ChosenAviSink avi(targetPath, job.videoOptions, job.keepEmptyFile);
        FrameSink& sink = job.sink ? *job.sink : avi;
        if (!sink.Begin(about)) {
            result = ResultOf(sink.Report().failure);
        } else if (movie->frameCount == 0) {
            result = ConversionResult::None;
            progressPercent.store(100);
        } else {
            result = WriteFrames(movie, track, sink, pixelBuffer, audioBuffer, &job.failedFrame);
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

static unsigned __stdcall ConversionThread(void* job) {
    ConvertMovie(*static_cast<ConversionJob*>(job));
    return 0;
}

// Ends the thread started last, if it still runs; a finished thread's handle answers at once.
static void WaitForThread(HANDLE thread) {
    if (thread) WaitForSingleObject(thread, INFINITE);
}

bool ConversionWorker::Start(ConversionJob& job) {
    stopRequested.store(true);
    Sleep(10);
    WaitForThread(threadHandle);
    if (threadHandle) CloseHandle(threadHandle);
    threadHandle = nullptr;
    stopRequested.store(false);
    progressPercent.store(0);
    uintptr_t handle = _beginthreadex(nullptr, 0, ConversionThread, &job, 0, nullptr);
    if (handle == 0 || handle == static_cast<uintptr_t>(-1)) {
        stopRequested.store(true);
        return false;
    }
    threadHandle = reinterpret_cast<HANDLE>(handle);
    return true;
}

void ConversionWorker::Stop() {
    stopRequested.store(true);
    Sleep(10);
    WaitForThread(threadHandle);
}

bool ConversionWorker::ThreadRunning() const {
    return threadHandle && WaitForSingleObject(threadHandle, 0) == WAIT_TIMEOUT;
}
