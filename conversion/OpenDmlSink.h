// The AVI 2.0 file as a conversion's output: written by OpenDmlWriter through the handle of the
// temporary file beside the target, judged from its own bytes once closed, cut back to its last
// whole frame when it is not whole, and then given the target's name, as AviSink does for the
// AVI file interface. ChosenAviSink picks one of the two for a movie.
#pragma once

#include <windows.h>
#include <vfw.h>
#include <memory>
#include <string>
#include <vector>
#include "OpenDmlWriter.h"
#include "AviSink.h"
#include "FrameSink.h"
#include "TargetFile.h"

// Writes to a file through its handle, which nothing else moves while it writes.
class HandleOutput : public ByteOutput {
  public:
    explicit HandleOutput(HANDLE handle) : handle(handle) {}
    uint32_t WriteAt(uint64_t offset, const void* data, size_t count) override;

  private:
    HANDLE handle;
    uint64_t position = ~0ull; // where the handle's file pointer is, as far as known
};

// riffBytes: the RIFF chunks' size (OpenDmlRiffLimit but in tests).
class OpenDmlSink : public FrameSink {
  public:
    OpenDmlSink(const std::wstring& target, const AVICOMPRESSOPTIONS& options, bool keepEmpty,
                uint64_t riffBytes);
    ~OpenDmlSink() override;

    bool Begin(const SinkMovie& movie) override;
    bool Fits(uint32_t audioBytes) const override;
    bool WriteFrame(const SinkFrame& frame) override;
    void Finish() override;
    void Abort() override;
    const SinkReport& Report() const override { return report; }

  private:
    std::wstring target;
    std::wstring temporary;
    AVICOMPRESSOPTIONS options;
    bool keepEmpty;
    uint64_t riffBytes;
    SinkReport report;
    TargetHold hold;
    std::unique_ptr<HandleOutput> output;
    std::unique_ptr<OpenDmlWriter> writer;
    bool failed = false; // a write failed: the file is mended from its bytes
    uint32_t width = 0, height = 0;
    uint32_t framesWanted = 0; // a finished conversion's: the movie's, or its part's
    uint16_t blockAlign = 0;
    uint32_t frameBytes = 0;         // the stored full frame: padded rows, bottom row first
    std::vector<uint8_t> video;      // 8 bytes of chunk header, the frame, a padding byte
    std::vector<uint8_t> sound;      // the same for the sound
    std::vector<uint8_t> compressed; // the same for a compressed frame
    // The compressor, when one was chosen.
    COMPVARS compressor = {};
    bool compressing = false;
    BITMAPINFOHEADER input = {};
    uint32_t largestChunk = 0;

    bool Fail(SinkFailure failure, uint32_t systemError);
    bool StartCompressor(std::vector<uint8_t>* format);
    void StopCompressor();
};

// The AVI file of a conversion: through the AVI file interface (AviSink, exactly as always) when
// the movie's full frames fit under its limit, as AVI 2.0 (OpenDmlSink) from the first frame
// otherwise. The environment's LQ_RIFF_SWITCH_BYTES, for tests, lowers both limits.
class ChosenAviSink : public FrameSink {
  public:
    ChosenAviSink(const std::wstring& target, const AVICOMPRESSOPTIONS& options, bool keepEmpty);

    bool Begin(const SinkMovie& movie) override;
    bool Fits(uint32_t audioBytes) const override { return sink && sink->Fits(audioBytes); }
    bool WriteFrame(const SinkFrame& frame) override { return sink && sink->WriteFrame(frame); }
    void Finish() override;
    void Abort() override;
    const SinkReport& Report() const override { return sink ? sink->Report() : none; }
    // After Begin: the file is AVI 2.0.
    bool OpenDml() const { return openDml; }

  private:
    std::wstring target;
    AVICOMPRESSOPTIONS options;
    bool keepEmpty;
    std::unique_ptr<FrameSink> sink;
    SinkReport none;
    bool openDml = false;
};
