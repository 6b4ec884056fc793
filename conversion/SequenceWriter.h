// The outputs that are not an AVI file: a folder of numbered PNG or TGA images with the sound
// beside them as a WAV file and the movie's facts in a text file, or the WAV file alone. Frames
// come in order from the thread that decodes them; images are encoded and written by a pool of
// threads. Whatever ends the conversion, what is left is whole: images from the first frame on
// with no gap, a WAV as long as those frames, with a header that says so.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <atomic>
#include <string>
#include <vector>
#include "EncoderPool.h"
#include "ImageEncoder.h"
#include "SequenceRules.h"
#include "WavWriter.h"

// A bound on the encoding threads of one 32-bit process, whatever the number of cores.
const unsigned MostEncoderThreads = 16;

struct MovieShape {
    std::string movieName; // for the facts file
    uint32_t width = 0, height = 0;
    uint32_t frameCount = 0;
    uint32_t rate = 0, divisor = 1;
    bool sound = false;
    PcmFormat pcm = {};
};

// The system's files, for the rules of SequenceRules.h.
class SystemSequenceFiles : public SequenceFiles {
  public:
    bool Exists(const std::wstring& path) override;
    bool Remove(const std::wstring& path) override;
    bool AnyMatch(const std::wstring& pattern) override;
    bool ReadStart(const std::wstring& path, size_t most, std::string* bytes, uint64_t* size) override;
};

// The rules over the system's files.
bool SequenceFilesExist(const SequenceTarget& target);
bool SequenceComplete(const SequenceTarget& target, uint32_t movieFrames, bool sound);

// Bytes of one frame as the decoder writes it: packed rows, top row first, blue, green, red.
class SequenceWriter {
  public:
    SequenceWriter() {}
    ~SequenceWriter();
    SequenceWriter(const SequenceWriter&) = delete;
    SequenceWriter& operator=(const SequenceWriter&) = delete;

    // Opens the WAV (under a temporary name) and starts the encoding threads, which make the
    // images with the encoder given (kept by the caller until Finish; none for a WAV alone). False
    // with the system's error when that fails; nothing is left behind then.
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
    DWORD Error() const { return error.load(); }
    // True when the WAV would pass its format's 4 GB limit with the next frame's sound.
    bool SoundTooLong() const { return wav.TooLong(); }
    // Frames written so far, in any order (for progress).
    uint32_t FramesDone();
    // Bytes of the files kept, known after Finish.
    uint64_t BytesKept() const { return bytesKept; }

  private:
    bool WriteImage(unsigned worker, uint32_t index, uint8_t* buffer);
    void Fail(DWORD code);

    SequenceTarget target;
    SystemSequenceFiles files;
    MovieShape movie;
    EncoderPool pool;
    bool images = false, begun = false;
    size_t prefix = 0; // bytes in front of the pixels in each buffer (the TGA header)
    ImageEncoder* encoder = nullptr;
    std::vector<uint8_t> noPixels;  // the frame buffer of a WAV alone
    std::vector<uint64_t> soundEnd; // WAV data bytes after each frame
    uint32_t frames = 0;
    WavWriter wav; // when the movie has sound
    // NAME.lock, open without sharing and deleted when closed (also when the process dies): a
    // second conversion into the same sequence cannot open it and touches nothing.
    HANDLE hold = INVALID_HANDLE_VALUE;
    void ReleaseHold();
    std::atomic<bool> failed{false};
    std::atomic<DWORD> error{0};
    uint64_t bytesKept = 0;
    std::atomic<uint64_t> imageBytes{0};
};
