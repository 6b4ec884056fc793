// One AVI file being written through the Video for Windows AVI file interface: a video stream
// fed through a compressing stream, and at most one PCM audio stream. Used by one thread only.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <vfw.h>
#include <string>
#include "AviLogic.h"

// The options of AVIMakeCompressedStream from their values.
AVICOMPRESSOPTIONS AviCompressOptions(const CompressOptionValues& values);

// A BITMAPINFOHEADER directly followed by the frame's pixel bytes (biSizeImage of them, at
// biSize + 4 * biClrUsed bytes from the start).
struct DibFrame {
    BITMAPINFOHEADER header;
};

class AviWriter {
  public:
    AviWriter();
    // Releases nothing: the owner calls Release first.
    virtual ~AviWriter() {}

    bool InitLibrary();
    bool ExitLibrary();
    // Creates the file anew through the AVI file handler, whatever the name's extension.
    bool OpenFile(const wchar_t* path);
    bool OpenFile(const char* path); // in the ANSI code page
    bool CreateVideoStream(int32_t frameRate, int32_t width, int32_t height);
    // rate / scale frames a second.
    bool CreateVideoStream(uint32_t rate, uint32_t scale, int32_t width, int32_t height);
    bool CreateCompressedStream(int32_t width, int32_t height, const AVICOMPRESSOPTIONS& options);
    bool CreateAudioStream(const WAVEFORMATEX& format);
    // False also when the file on disk falls behind what was written (a full disk: the interface
    // buffers its writes and does not report their failure).
    bool WriteVideoFrame(const DibFrame& frame, int32_t index);
    // Appends the whole samples in data after the audio written so far.
    bool WriteAudio(const void* data, uint32_t byteCount);
    // Closes the streams and the file; also sets the audio stream's length to the samples written
    // and the main header's microseconds a frame to the video stream's, where the interface
    // recorded other values. False when the closed file does not hold every byte written to it.
    bool Release();

    // False when a frame of inputBytes uncompressed, with audioBytes of sound, could carry the
    // finished file past what the AVI file interface can address.
    bool FrameFits(uint32_t inputBytes, uint32_t audioBytes) const;

    // Samples in the audio stream so far (each the format's nBlockAlign bytes).
    uint32_t AudioSamplesWritten() const { return audioSamplesWritten; }
    // Chunks handed to the file so far (each with its index entry).
    uint32_t ChunksWritten() const { return sizeTally.chunkCount; }
    // The interface's result of the call that failed last (an AVIERR_ code), 0 when none did or
    // the failure was found by the writer itself.
    HRESULT LastError() const { return lastError; }

  private:
    PAVIFILE file;
    PAVISTREAM videoStream;
    PAVISTREAM compressedStream;
    PAVISTREAM audioStream;
    uint16_t audioBlockAlign;
    uint32_t audioSamplesWritten;
    std::wstring path;
    uint64_t bytesWritten;  // frame and audio bytes handed to the interface
    uint64_t diskCheckedAt; // bytesWritten when the file's size on disk was last compared
    AviSizeTally sizeTally;
    uint32_t frameDuration; // microseconds a frame of the video stream, for the main header
    HRESULT lastError;

    bool DataReachedDisk(uint64_t slack) const;
};
