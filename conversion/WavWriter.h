// A PCM WAV file written under a temporary name beside its own (NAME.wav.part), sound appended
// frame by frame, then cut to the sound that is kept, given the header of that length and moved
// to its name. Used by one thread.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <string>
#include "MovieFormat.h"

class WavWriter {
  public:
    WavWriter() {}
    ~WavWriter() { Discard(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates the temporary file of path with the header of no sound, replacing one that a
    // conversion that crashed left; 0, or the system's error (nothing is left then).
    DWORD Open(const std::wstring& path, const PcmFormat& pcm);
    bool IsOpen() const { return file != INVALID_HANDLE_VALUE; }
    // Appends the whole samples of bytes; 0, or the error: ERROR_FILE_TOO_LARGE when they would
    // carry the file past its format's 4 GiB (then TooLong), else the system's.
    DWORD Append(const void* audio, uint32_t bytes);
    // Sound bytes appended so far.
    uint64_t Bytes() const { return bytes; }
    bool TooLong() const { return tooLong; }
    // Cuts the file to dataBytes of sound (and the pad byte of an odd count), writes the header for
    // that length and moves the file to its name. False with the system's error (which may be 0)
    // when any step fails; the temporary file is removed then.
    bool Close(uint64_t dataBytes, DWORD* error);
    // Closes the file and removes it.
    void Discard();

  private:
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring path, partPath;
    PcmFormat pcm = {};
    uint64_t bytes = 0;
    bool tooLong = false;
};
