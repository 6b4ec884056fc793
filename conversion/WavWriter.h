// A PCM WAV file written under a temporary name beside its own (~NAME.wav.lumerin-part), sound appended
// frame by frame, then cut to the sound that is kept, given the header of that length and moved
// to its name: the 44-byte RIFF header, or for sound that may pass 4 GiB the one that becomes
// RF64 when it does (WavLayout.h). Used by one thread.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <string>
#include "MovieFormat.h"
#include "WavLayout.h"

class WavWriter {
  public:
    WavWriter() {}
    ~WavWriter() { Discard(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates the temporary file of path with the form's header of no sound, after removing one
    // that a conversion that crashed left (RemoveLeftover: never a link); 0, or the system's error
    // (nothing is left then).
    DWORD Open(const std::wstring& path, const PcmFormat& pcm, WavForm form);
    bool IsOpen() const { return file != INVALID_HANDLE_VALUE; }
    // Appends the whole samples of bytes; 0, or the error: ERROR_FILE_TOO_LARGE when they would
    // carry the file past its form's limit (then TooLong), else the system's.
    DWORD Append(const void* audio, uint32_t bytes);
    // Sound bytes appended so far.
    uint64_t Bytes() const { return bytes; }
    bool TooLong() const { return tooLong; }
    // Whether whole more bytes of sound still fit the form.
    bool Fits(uint64_t more) const { return bytes + more <= WavSoundLimit(form); }
    // Bytes of the file once closed with dataBytes of sound.
    uint64_t FileBytes(uint64_t dataBytes) const { return WavFileSizeOf(form, dataBytes); }
    // Cuts the file to dataBytes of sound (at most Bytes(), and the pad byte of an odd count),
    // writes the header for that length and moves the file to its name. False with the system's
    // error (which may be 0) when any step fails; the temporary file is removed then.
    bool Close(uint64_t dataBytes, DWORD* error);
    // Closes the file and removes it.
    void Discard();

  private:
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring path, partPath;
    PcmFormat pcm = {};
    WavForm form = WavForm::Riff;
    uint64_t bytes = 0;
    bool tooLong = false;
};
