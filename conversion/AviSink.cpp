/*
 * Writes a conversion's frames and sound to a temporary AVI file and gives it the target's name at
 * the end. Begin prepares one frame buffer, takes the hold on the temporary file and creates the
 * streams; WriteFrame refills that buffer for each picture. Finish closes the writer before it
 * judges the file through the held handle. The flags fileOpen and libraryOpen record how far Begin
 * came, so that Close undoes just that much.
 */
#include "AviSink.h"

#include <stdlib.h>
#include <string.h>
#include "AviFileCheck.h"
#include "CutBack.h"

DWORD WriteFileAt(HANDLE handle, uint64_t offset, const void* data, DWORD count) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD written = 0;
    if (!SetFilePointerEx(handle, at, nullptr, FILE_BEGIN)) return GetLastError();
    if (!WriteFile(handle, data, count, &written, nullptr)) return GetLastError();
    return written == count ? 0 : ERROR_DISK_FULL;
}

DWORD CutFileAt(HANDLE handle, uint64_t end) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(end);
    // SetEndOfFile cuts at the handle's current position, so the seek has to come first.
    if (!SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) return GetLastError();
    return 0;
}

namespace {

// ERROR_DISK_FULL when the folder of path has no room left: the AVI file interface buffers its
// writes and reports no cause of its own when they fail.
DWORD DiskFullError(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    // The slash stays in the folder: "C:\" is the root, while "C:" would mean the drive's current
    // folder.
    const std::wstring folder = slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash + 1);
    ULARGE_INTEGER available;
    // Less than 1 MiB counts as full, since a larger write can fail while some bytes are still
    // free.
    if (GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr) && available.QuadPart < (1u << 20))
        return ERROR_DISK_FULL;
    return 0;
}

} // namespace

AviSink::AviSink(const std::wstring& target, const AVICOMPRESSOPTIONS& options, bool keepEmpty)
    : target(target), temporary(TemporaryPathFor(target)), options(options), keepEmpty(keepEmpty) {}

AviSink::~AviSink() {
    // The writer's destructor releases nothing, so this must.
    Close();
    free(frame);
}

// Returns false in every case, so that callers can return its result directly.
bool AviSink::Fail(SinkFailure failure, uint32_t systemError) {
    // The first failure is the cause; what follows from it is not reported over it.
    if (report.failure == SinkFailure::None) {
        report.failure = failure;
        report.systemError = systemError;
    }
    return false;
}

bool AviSink::Begin(const SinkMovie& movie) {
    FileIdentity source, other;
    // Tested before the hold takes the temporary name, so that the movie being read is not
    // touched.
    if (IdentityOf(WidePath(movie.sourcePath), &source) &&
        ((IdentityOf(target, &other) && SameFile(source, other)) ||
         (IdentityOf(temporary, &other) && SameFile(source, other))))
        return Fail(SinkFailure::TargetIsSource, 0);

    FrameBufferSizes sizes = {};
    // DibFrame declares the header only; the rows lie behind it in the same block. At 5 x 2 a row
    // of 15 bytes is padded to 16, which makes 40 + 32 = 72 bytes.
    if (!ComputeFrameBufferSizes(movie.width, movie.height, &sizes) ||
        !(frame = static_cast<DibFrame*>(malloc(sizes.dibBytes))))
        return Fail(SinkFailure::Create, ERROR_NOT_ENOUGH_MEMORY);
    DibHeader header = MakeDibHeader(movie.width, movie.height);
    static_assert(sizeof header == sizeof frame->header, "same layout");
    memcpy(&frame->header, &header, sizeof header);
    width = movie.width;
    height = movie.height;
    hasAudio = movie.hasAudio;
    // Frames of a finished conversion: the part's, when it is one.
    movieFrames = movie.partFrames ? movie.partFrames : movie.frameCount;

    const DWORD error = hold.Take(temporary);
    if (error == ERROR_LOCK_VIOLATION) return Fail(SinkFailure::TargetBusy, error);
    if (error) return Fail(SinkFailure::Create, error);
    writer.InitLibrary();
    // Set before the file is opened, so that a failed open still leads to ExitLibrary.
    libraryOpen = true;
    // The file exists now (the hold made it), so it has its short name where it needs one.
    if (!writer.OpenFile(AviInterfaceName(temporary).c_str()))
        return Fail(SinkFailure::Create, writer.LastError());
    fileOpen = true;

    const StreamRate rate = VideoStreamRate(movie.rate, movie.divisor);
    const int32_t w = static_cast<int32_t>(width);
    const int32_t h = static_cast<int32_t>(height);
    WAVEFORMATEX format;
    static_assert(sizeof movie.audio == sizeof format, "same layout");
    memcpy(&format, &movie.audio, sizeof format);
    // The order matters: the compressed stream is built on the video stream, and the first failure
    // skips the rest.
    if (!writer.CreateVideoStream(rate.rate, rate.scale, w, h) ||
        !writer.CreateCompressedStream(w, h, options) || (hasAudio && !writer.CreateAudioStream(format)))
        return Fail(SinkFailure::Streams, static_cast<uint32_t>(writer.LastError()));
    return true;
}

bool AviSink::Fits(uint32_t audioBytes) const {
    // Needs the buffer header that Begin filled in.
    return writer.FrameFits(frame->header.biSizeImage, hasAudio ? audioBytes : 0);
}

bool AviSink::WriteFrame(const SinkFrame& picture) {
    uint8_t* dibPixels = reinterpret_cast<uint8_t*>(frame) + frame->header.biSize;
    FlipIntoDib(picture.pixels, dibPixels, width, height);
    if (!writer.WriteVideoFrame(*frame, static_cast<int32_t>(picture.index)) ||
        (hasAudio && !writer.WriteAudio(picture.audio, picture.audioBytes))) {
        const HRESULT error = writer.LastError();
        // An error of 0 means the writer itself found the file behind what was written, so the
        // free space is asked for the cause.
        return Fail(SinkFailure::Write, error ? static_cast<uint32_t>(error) : DiskFullError(temporary));
    }
    return true;
}

namespace {

// AVI 1.0's cut-back (AviFileCheck).
struct AviFormat {
    typedef AviCutBack Plan;
    // A reference only: the vector in Finish must outlive the MakeWhole call.
    const std::vector<bool>& keyFrames;
    AviFileFacts Check(AviBytes& file) const { return CheckAviFile(file); }
    bool PlanCut(AviBytes& file, uint32_t most, Plan* plan) const {
        return PlanAviCutBack(file, most, plan, &keyFrames);
    }
    static const std::vector<uint8_t>& Tail(const Plan& plan) { return plan.index; }
};

} // namespace

void AviSink::Finish() {
    if (!fileOpen) {
        Abort();
        return;
    }
    // Read before Release, which resets the tally to 0.
    const uint32_t chunks = writer.ChunksWritten();
    const std::vector<bool> keyFrames = writer.KeyFrames();
    const bool complete = writer.Release();
    fileOpen = false;
    writer.ExitLibrary();
    libraryOpen = false;

    // HandleBytes takes the file's size when constructed, so it is made only after the release has
    // written the last bytes.
    HandleBytes bytes(hold.Handle());
    const AviFileFacts facts = CheckAviFile(bytes);
    // The index must list each chunk handed over: 100 frames, each with a sound chunk, need 200
    // entries.
    const bool whole = complete && facts.whole && facts.indexEntries == chunks;
    // Does not end the work: MakeWhole still gets the file, and an earlier write failure stays the
    // reported cause.
    if (!whole) Fail(SinkFailure::Close, DiskFullError(temporary));
    uint32_t frames = 0;
    DWORD error = 0;
    const bool kept = MakeWhole(hold.Handle(), whole, AviFormat{keyFrames}, &frames, &error);
    if (error && report.systemError == 0) report.systemError = error;
    if (!PlaceTemporaryFile(hold, temporary, target, kept, frames, movieFrames, keepEmpty, report)) Abort();
}

void AviSink::Close() {
    if (fileOpen) writer.Release();
    // Cleared so that a second call, as from the destructor after Abort, does nothing.
    fileOpen = false;
    if (libraryOpen) writer.ExitLibrary();
    libraryOpen = false;
}

void AviSink::Abort() {
    Close();
    // Without a held handle the file is not this sink's to delete. The hold is released first
    // because an open handle would keep the name in use.
    if (hold.Handle() != INVALID_HANDLE_VALUE) {
        hold.Release();
        DeleteFileW(temporary.c_str());
    }
}
