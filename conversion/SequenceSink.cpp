/*
 * Passes a movie's frames to the writer and records in report how the run ended. Begin must
 * succeed first: it stores the sizes and the WAV form that Fits and WriteFrame work with.
 * WriteFrame adds to the running sound total, from which Fits judges the next frame. Finish closes
 * the run and Abort finishes it, then removes the results; whichever comes first clears begun, so
 * a second ending does nothing.
 */
#include "SequenceSink.h"

#include <windows.h>
#include <string.h>
#include "WavLayout.h"

bool SequenceSink::Begin(const SinkMovie& movie) {
    const bool sound = movie.hasAudio && movie.audio.blockAlign != 0;
    // A WAV alone would have nothing to hold, so this is refused before the writer is started.
    if (target.format == OutputFormat::Wav && !sound) {
        noSound = true;
        report.failure = SinkFailure::Streams;
        return false;
    }
    MovieShape shape;
    const char* name = movie.sourcePath ? movie.sourcePath : "";
    // Each separator moves name past it, so "C:\m\intro.bik" ends as "intro.bik". A colon counts
    // only as the second character of what is left.
    for (const char* p = name; *p; p++)
        if (*p == '\\' || *p == '/' || (*p == ':' && p == name + 1)) name = p + 1;
    shape.movieName = target.movieName.empty() ? name : target.movieName;
    shape.width = movie.width;
    shape.height = movie.height;
    shape.frameCount = movie.frameCount;
    shape.firstFrame = movie.firstFrame;
    shape.partFrames = movie.partFrames;
    firstFrame = movie.firstFrame;
    shape.rate = movie.rate;
    shape.divisor = movie.divisor;
    shape.sound = sound;
    shape.pcm = movie.audio;
    if (sound) {
        // The plain 44-byte header whenever the sound cannot pass 4 GiB, so that such a WAV is
        // the file it always was; else the one that turns into RF64 when it does.
        TargetShape most = {};
        // Only the frames to be converted count, so a short part of a long movie can still get the
        // plain header.
        most.frames = movie.partFrames ? movie.partFrames : movie.frameCount;
        most.rate = movie.rate;
        most.divisor = movie.divisor;
        most.sound = true;
        most.pcm = movie.audio;
        most.frameSoundMost = movie.audioFrameMost;
        shape.wavForm = WavFormFor(MostSoundOf(most));
    }
    wavForm = shape.wavForm;
    blockAlign = movie.audio.blockAlign;
    // The bytes WriteFrame copies for one picture: 640 x 480 gives 921600.
    frameBytes = movie.width * movie.height * 3;
    movieFrames = movie.frameCount;
    if (!writer.Begin(target, shape, images.get())) {
        report.systemError = writer.Error();
        report.failure =
            report.systemError == ERROR_LOCK_VIOLATION ? SinkFailure::TargetBusy : SinkFailure::Create;
        return false;
    }
    // Set only once the writer has started, so Finish and Abort after a failed Begin leave the
    // report and the files alone.
    begun = true;
    return true;
}

bool SequenceSink::Fits(uint32_t audioBytes) const {
    if (!blockAlign) return true;
    // Counts in whole blocks just as WriteFrame does, so forecast and total agree. Ask before
    // writing the frame, because afterwards its sound is already in soundBytes.
    return soundBytes + AudioSampleCount(audioBytes, blockAlign) * blockAlign <= WavSoundLimit(wavForm);
}

bool SequenceSink::WriteFrame(const SinkFrame& frame) {
    uint8_t* buffer = writer.FrameBuffer();
    // No pixels go into a WAV alone.
    if (buffer && target.format != OutputFormat::Wav) memcpy(buffer, frame.pixels, frameBytes);
    if (!buffer || !writer.WriteFrame(buffer, frame.audio, frame.audioBytes)) {
        // The first failure stays in the report; later calls that fail because of it do not
        // overwrite its error.
        if (report.failure == SinkFailure::None) {
            report.failure = SinkFailure::Write;
            report.systemError = writer.Error();
        }
        return false;
    }
    if (blockAlign) soundBytes += AudioSampleCount(frame.audioBytes, blockAlign) * blockAlign;
    return true;
}

void SequenceSink::Finish() {
    if (!begun) return;
    begun = false;
    bool complete = false;
    report.framesKept = writer.Finish(&complete);
    report.kept = report.framesKept > 0;
    report.earlierKept = writer.EarlierKept();
    // Files that could not be moved into place outrank a failure noted earlier, and the count of
    // those placed is reported only here.
    if (writer.PlaceFailed()) {
        report.failure = SinkFailure::Replace;
        report.systemError = writer.Error();
        report.filesPlaced = writer.FilesPlaced();
    } else if (!complete && report.failure == SinkFailure::None) {
        // Catches a run that ended incomplete although no WriteFrame call had reported a failure.
        report.failure = SinkFailure::Write;
        report.systemError = writer.Error();
    }
}

void SequenceSink::Abort() {
    if (!begun) return;
    // Has to come before the removals, since it closes the writer and sets framesKept, which tells
    // how many images to remove. The count is copied because the report is reset below.
    Finish();
    const uint32_t kept = report.framesKept;
    if (IsImageFormat(target.format)) {
        for (uint32_t i = 0; i < kept; i++)
            files.Remove(ImagePath(target, firstFrame + i, movieFrames));
        files.Remove(FactsPath(target));
    }
    files.Remove(WavPath(target));
    report.framesKept = 0;
    report.kept = false;
    report.removed = kept > 0;
}
