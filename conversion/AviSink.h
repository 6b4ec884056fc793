// The AVI file as a conversion's output: written through AviWriter under a temporary name
// beside the target, judged from its own bytes once closed, cut back to its last whole frame
// when it is not whole, and then given the target's name: always when it is the whole movie,
// and otherwise only where no earlier file has that name.
#pragma once

#include <windows.h>
#include <vfw.h>
#include <string>
#include "AviFileCheck.h"
#include "AviWriter.h"
#include "FrameSink.h"
#include "TargetFile.h"

// The file behind a handle, as AviFileCheck reads it.
class HandleBytes : public AviBytes {
  public:
    explicit HandleBytes(HANDLE handle) : handle(handle), size(0) {
        LARGE_INTEGER length;
        if (GetFileSizeEx(handle, &length)) size = static_cast<uint64_t>(length.QuadPart);
    }
    uint64_t Size() const override { return size; }
    bool ReadAt(uint64_t offset, void* to, size_t count) override {
        if (count > 0x7FFFFFFF) return false;
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        DWORD got = 0;
        return SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) &&
               ReadFile(handle, to, static_cast<DWORD>(count), &got, nullptr) && got == count;
    }

  private:
    HANDLE handle;
    uint64_t size;
};

// Writes count bytes at offset; 0 or the system's error (ERROR_DISK_FULL for a short write).
DWORD WriteFileAt(HANDLE handle, uint64_t offset, const void* data, DWORD count);
// Ends the file at end.
DWORD CutFileAt(HANDLE handle, uint64_t end);

class AviSink : public FrameSink {
  public:
    // keepEmpty: a file without frames still replaces the target (the dialog's way); otherwise
    // it is removed.
    AviSink(const std::wstring& target, const AVICOMPRESSOPTIONS& options, bool keepEmpty);
    ~AviSink() override;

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
    SinkReport report;
    AviWriter writer;
    TargetHold hold;
    bool libraryOpen = false;
    bool fileOpen = false;
    uint32_t width = 0, height = 0;
    uint32_t movieFrames = 0;
    bool hasAudio = false;
    DibFrame* frame = nullptr; // the header and the bottom-up rows of the frame being written

    bool Fail(SinkFailure failure, uint32_t systemError);
    void Close();
    uint32_t WholeFrames();
};
