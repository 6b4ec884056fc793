#include "converter/ConversionWorker.h"

#include <process.h>
#include <stdlib.h>
#include <string.h>
#include "converter/AviWriter.h"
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

// Writes frames until the last one, a stop request, a failed write or a frame that would take
// the file past the interface's limit; None unless one of the last two ended it.
static ConversionResult WriteFrames(HBINK movie, HBINKTRACK track, AviWriter& writer, uint8_t* pixelBuffer,
                                    DibFrame* frame, uint8_t* audioBuffer) {
    const uint32_t width = movie->width;
    const uint32_t height = movie->height;
    uint8_t* dibPixels = reinterpret_cast<uint8_t*>(frame) + frame->header.biSize;
    for (;;) {
        if (stopRequested.load()) return ConversionResult::None;
        BinkDoFrame(movie);
        uint32_t audioBytes = 0;
        if (track) {
            audioBytes = BinkGetTrackData(track, audioBuffer);
            if (audioBytes > track->maxSize) audioBytes = track->maxSize;
        }
        // Stopped before the frame, so that the file keeps its video and sound of one length.
        if (!writer.FrameFits(frame->header.biSizeImage, audioBytes)) return ConversionResult::TargetTooLarge;
        BinkCopyToBuffer(movie, pixelBuffer, static_cast<int32_t>(width * 3), height, 0, 0, BINK_SURFACE24);
        FlipIntoDib(pixelBuffer, dibPixels, width, height);
        const uint32_t current = movie->currentFrame;
        progressPercent.store(ProgressPercent(current, movie->frameCount));
        if (!writer.WriteVideoFrame(*frame, static_cast<int32_t>(current - 1)))
            return ConversionResult::TargetWriteFailed;
        if (track && !writer.WriteAudio(audioBuffer, audioBytes)) return ConversionResult::TargetWriteFailed;
        framesWritten.store(current);
        if (current >= movie->frameCount) {
            progressPercent.store(100);
            return ConversionResult::None;
        }
        BinkNextFrame(movie);
    }
}

void ConvertMovie(ConversionJob& job) {
    const std::string sourcePath = job.sourcePath;
    const std::string targetPath = job.targetPath;

    movieFrameCount.store(0);
    framesWritten.store(0);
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
    uint8_t* audioBuffer = nullptr;
    WAVEFORMATEX audioFormat = {};
    bool buffersReady = true;
    if (track) {
        audioBuffer = static_cast<uint8_t*>(malloc(track->maxSize ? track->maxSize : 1));
        if (!audioBuffer) buffersReady = false;
        PcmFormat pcm = MakePcmFormat(track->frequency, track->bits, track->channels);
        static_assert(sizeof pcm == sizeof audioFormat, "same layout");
        memcpy(&audioFormat, &pcm, sizeof audioFormat);
    }

    FrameBufferSizes sizes = {};
    uint8_t* pixelBuffer = nullptr;
    DibFrame* frame = nullptr;
    if (ComputeFrameBufferSizes(movie->width, movie->height, &sizes)) {
        pixelBuffer = static_cast<uint8_t*>(malloc(sizes.pixelBytes));
        frame = static_cast<DibFrame*>(malloc(sizes.dibBytes));
    }
    if (!pixelBuffer || !frame) buffersReady = false;

    if (buffersReady) {
        DibHeader header = MakeDibHeader(movie->width, movie->height);
        static_assert(sizeof header == sizeof frame->header, "same layout");
        memcpy(&frame->header, &header, sizeof header);

        AviWriter writer;
        bool stoppedAtLimit = false;
        writer.InitLibrary();
        uint32_t fps = RoundFrameRate(movie->frameRate, movie->frameRateDiv);
        // A stream of rate 0 has no timing at all; the AVI file interface cannot even save it.
        if (fps == 0) fps = 1;
        const int32_t width = static_cast<int32_t>(movie->width);
        const int32_t height = static_cast<int32_t>(movie->height);
        bool ready = writer.OpenFile(targetPath.c_str()) &&
                     writer.CreateVideoStream(static_cast<int32_t>(fps), width, height) &&
                     writer.CreateCompressedStream(width, height, job.videoOptions) &&
                     (!track || writer.CreateAudioStream(audioFormat));
        if (!ready) {
            Fail(job, ConversionResult::TargetWriteFailed);
        } else if (movie->frameCount == 0) {
            progressPercent.store(100);
        } else {
            // What was written stays in the file, which Release closes normally.
            const ConversionResult written =
                WriteFrames(movie, track, writer, pixelBuffer, frame, audioBuffer);
            if (written == ConversionResult::TargetTooLarge)
                stoppedAtLimit = true;
            else if (written != ConversionResult::None)
                Fail(job, written);
        }
        // A file that lost data on the way to the disk is not a finished conversion. The limit
        // is reported only once the file is closed, since what it holds is the user's to keep.
        const bool complete = writer.Release();
        if (!complete && job.result.load() == static_cast<int32_t>(ConversionResult::None))
            Fail(job, ConversionResult::TargetWriteFailed);
        else if (stoppedAtLimit)
            Fail(job, ConversionResult::TargetTooLarge);
        writer.ExitLibrary();
    } else {
        Fail(job, ConversionResult::TargetWriteFailed);
    }

    free(pixelBuffer);
    free(frame);
    free(audioBuffer);
    if (track) BinkCloseTrack(track);
    BinkClose(movie);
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
