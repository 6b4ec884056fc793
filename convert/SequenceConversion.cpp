/*
 * Decodes a movie frame by frame and hands each picture with its stretch of sound to a
 * SequenceWriter. Before the loop it resets the shared progress values and describes the movie in
 * a MovieShape, from which the writer begins its files. The loop ends at the last frame, a stop,
 * or a failure; all of these then pass through Finish, which decides what is kept. The outcome's
 * end starts as Converted and is changed only when something goes wrong.
 */
#include "SequenceConversion.h"

#include <stdlib.h>
#include "converter/ConversionWorker.h"
#include "converter/ConverterLogic.h"
#include "playback/BinkApi.h"

static const uint32_t OpenFlags = BINK_NO_READ_THREAD | BINK_NO_SKIP | BINK_SND_TRACK;

void ConvertToSequence(const std::string& source, const std::string& movieName, const SequenceTarget& target,
                       SequenceOutcome* outcome) {
    *outcome = SequenceOutcome();
    movieFrameCount.store(0);
    framesWritten.store(0);
    progressPercent.store(0);
    BinkSetSoundTrack(0, nullptr);
    HBINK movie = BinkOpen(source.c_str(), OpenFlags);
    if (!movie) {
        outcome->end = SequenceEnd::OpenFailed;
        return;
    }
    outcome->total = movie->frameCount;
    movieFrameCount.store(movie->frameCount);
    HBINKTRACK track = BinkOpenTrack(movie, 0);
    MovieShape shape;
    shape.movieName = movieName;
    shape.width = movie->width;
    shape.height = movie->height;
    shape.frameCount = movie->frameCount;
    shape.rate = movie->frameRate;
    shape.divisor = movie->frameRateDiv;
    shape.sound = track != nullptr;
    if (track) shape.pcm = MakePcmFormat(track->frequency, track->bits, track->channels);
    // Samples of no bytes carry no sound (the AVI refuses such a stream too).
    if (track && shape.pcm.blockAlign == 0) shape.sound = false;
    outcome->sound = shape.sound;

    const bool soundOnly = target.format == OutputFormat::Wav;
    // At least one byte is asked for, because malloc(0) may return null and that would look like a
    // lack of memory below.
    uint8_t* audio = track ? static_cast<uint8_t*>(malloc(track->maxSize ? track->maxSize : 1)) : nullptr;
    SequenceWriter writer;
    if (soundOnly && !shape.sound) {
        outcome->end = SequenceEnd::WriteFailed;
        outcome->error = ERROR_NO_DATA; // a movie without sound has no WAV to give
    } else if ((track && !audio) || !writer.Begin(target, shape)) {
        outcome->end = SequenceEnd::WriteFailed;
        // If the sound buffer is there or was not needed, it was Begin that failed, and the writer
        // knows why.
        outcome->error = audio || !track ? writer.Error() : ERROR_NOT_ENOUGH_MEMORY;
    } else {
        const int32_t pitch = static_cast<int32_t>(movie->width * 3);
        while (movie->frameCount > 0) {
            if (stopRequested.load()) {
                outcome->end = SequenceEnd::Stopped;
                break;
            }
            uint8_t* pixels = writer.FrameBuffer();
            // Leaves end at Converted; the missing frames are noticed after Finish, when kept is
            // below the frame count.
            if (!pixels) break;
            // Counts from 1, and is taken before BinkNextFrame moves the movie on.
            const uint32_t current = movie->currentFrame;
            if (BinkDoFrame(movie) != 0) {
                outcome->end = SequenceEnd::ReadFailed;
                outcome->failedFrame = current;
                break;
            }
            uint32_t audioBytes = 0;
            if (track) {
                audioBytes = BinkGetTrackData(track, audio);
                // Keeps the count within the buffer, which was allocated from maxSize.
                if (audioBytes > track->maxSize) audioBytes = track->maxSize;
            }
            // For a WAV the frame is still decoded, but its picture is not copied.
            if (!soundOnly &&
                BinkCopyToBuffer(movie, pixels, pitch, movie->height, 0, 0, BINK_SURFACE24) == 0) {
                outcome->end = SequenceEnd::ReadFailed;
                outcome->failedFrame = current;
                break;
            }
            if (!writer.WriteFrame(pixels, audio, audioBytes)) break;
            framesWritten.store(writer.FramesDone());
            progressPercent.store(ProgressPercent(current, movie->frameCount));
            // Leaves before BinkNextFrame, so the movie is not moved past its last frame.
            if (current >= movie->frameCount) break;
            BinkNextFrame(movie);
        }
        bool complete = false;
        // Runs after a stop or a failed read as well, so the frames written so far are closed off
        // and counted. BytesKept is asked after it for that reason.
        outcome->kept = writer.Finish(&complete);
        outcome->bytes = writer.BytesKept();
        framesWritten.store(outcome->kept);
        // A failure to write takes the place of an earlier Stopped or ReadFailed, since the files
        // themselves are then incomplete.
        if (!complete) {
            outcome->end = writer.SoundTooLong() ? SequenceEnd::SoundTooLong : SequenceEnd::WriteFailed;
            outcome->error = writer.Error();
        } else if (outcome->end == SequenceEnd::Converted && outcome->kept < movie->frameCount) {
            outcome->end = SequenceEnd::WriteFailed; // a frame buffer could not be had
            outcome->error = writer.Error();
        }
        if (outcome->end == SequenceEnd::Converted) progressPercent.store(100);
    }
    free(audio);
    // The track belongs to the movie, so it is closed first.
    if (track) BinkCloseTrack(track);
    BinkClose(movie);
}
