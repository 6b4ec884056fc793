// The outputs that are not an AVI file: a folder of numbered PNG or TGA images with the sound
// beside them as a WAV file and the movie's facts in a text file, or the WAV file alone. Frames
// come in order from the thread that decodes them; images are encoded and written by a pool of
// threads. Whatever ends the conversion, what is left is whole: images from the first frame on
// with no gap, a WAV as long as those frames, with a header that says so. Every file it touches
// it reaches through the SequenceFiles it is given, so it builds on any system.
#pragma once

#include <stdint.h>
#include <atomic>
#include <memory>
#include <string>
#include <vector>
#include "EncoderPool.h"
#include "ImageEncoder.h"
#include "SequenceEnding.h"
#include "SequenceRules.h"

// A bound on the encoding threads of one 32-bit process, whatever the number of cores.
const unsigned MostEncoderThreads = 16;

struct MovieShape {
    std::string movieName; // for the facts file
    uint32_t width = 0, height = 0;
    uint32_t frameCount = 0;
    // The movie's number of the first frame given and the frames of the part (0: the whole
    // movie): images keep the movie's numbers.
    uint32_t firstFrame = 0, partFrames = 0;
    uint32_t rate = 0, divisor = 1;
    bool sound = false;
    PcmFormat pcm = {};
    WavForm wavForm = WavForm::Riff; // the WAV's header, for the most sound the movie can give
};

// Bytes of one frame as the decoder writes it: packed rows, top row first, blue, green, red.
class SequenceWriter {
  public:
    // Writes through files, which outlives the writer.
    explicit SequenceWriter(SequenceFiles& files) : files(files) {}
    ~SequenceWriter();
    SequenceWriter(const SequenceWriter&) = delete;
    SequenceWriter& operator=(const SequenceWriter&) = delete;

    // Holds the name (SequenceHoldPath), opens the WAV (under a temporary name) and starts the encoding
    // threads, which make the images with the encoder given (kept by the caller until Finish; none for a WAV
    // alone). False with the system's error when that fails; nothing is left behind then.
    bool Begin(const SequenceTarget& target, const MovieShape& movie, ImageEncoder* images);
    // Where the next frame's pixels go (width * 3 bytes a row); nullptr once a write failed.
    uint8_t* FrameBuffer();
    // Hands over the frame in the buffer from FrameBuffer, with its sound. False once a write
    // failed (the image's or the sound's).
    bool WriteFrame(uint8_t* pixels, const void* audio, uint32_t audioBytes);
    // Waits for the images, removes any after the first that failed, cuts the WAV to the sound of
    // the frames kept and moves it into place, and writes the facts file. Returns the frames
    // kept (whole images from the first on; for a WAV alone, the frames whose sound it holds).
    // complete is false when a write failed, here or before.
    uint32_t Finish(bool* complete);

    // The system's error of the first failed write, 0 for none.
    uint32_t Error() const { return error.load(); }
    // True when the WAV would pass its form's limit with the next frame's sound.
    bool SoundTooLong() const { return wav && wav->TooLong(); }
    // Frames written so far, in any order (for progress).
    uint32_t FramesDone();
    // Bytes of the files kept, known after Finish.
    uint64_t BytesKept() const { return bytesKept; }
    // After Finish: the run did not finish and an earlier conversion of the name had the folder;
    // it is as it was, and nothing of this run is kept.
    bool EarlierKept() const { return earlierKept; }
    // After Finish: moving the finished run's files into place stopped part way (Error() says
    // why). FilesPlaced of them are in the target's folder, the rest with FramesAside frames in
    // the folder beside it (AsideFolder).
    bool PlaceFailed() const { return placeFailed; }
    uint32_t FilesPlaced() const { return filesPlaced; }
    uint32_t FramesAside() const { return framesAside; }
    // Bytes of the images and the sound written so far (for progress, from any thread).
    uint64_t BytesSoFar() const { return imageBytes.load() + soundWritten.load(); }

  private:
    bool WriteImage(unsigned worker, uint32_t index, uint8_t* buffer);
    void Fail(uint32_t code);

    SequenceTarget target;
    SequenceFiles& files;
    MovieShape movie;
    EncoderPool pool;
    bool images = false, begun = false;
    size_t prefix = 0; // bytes in front of the pixels in each buffer (the TGA header)
    ImageEncoder* encoder = nullptr;
    std::vector<uint8_t> noPixels;  // the frame buffer of a WAV alone
    std::vector<uint64_t> soundEnd; // WAV data bytes after each frame
    uint32_t frames = 0;
    std::unique_ptr<SequenceSound> wav; // when the movie has sound
    // Where the run writes: the target, or for images a folder of its own beside it.
    SequenceTarget written;
    bool earlierKept = false;
    bool placeFailed = false;
    uint32_t filesPlaced = 0, framesAside = 0;
    // Moves the run's files into place, or removes them when an earlier sequence stays; false
    // when nothing of the run is in place.
    bool PutInPlace(bool finished);
    // Keeps a second conversion into the same name out until the run has ended: it is refused
    // and touches nothing.
    std::unique_ptr<SequenceHold> hold;
    std::atomic<bool> failed{false};
    std::atomic<uint32_t> error{0};
    uint64_t bytesKept = 0;
    std::atomic<uint64_t> imageBytes{0};
    std::atomic<uint64_t> soundWritten{0};
};
