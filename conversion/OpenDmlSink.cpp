/*
 * Writes a movie into a temporary AVI file and puts it in the target's place after its bytes have
 * been read back and checked. The order is Begin, WriteFrame for each frame, then Finish or Abort.
 * hold owns the temporary file's handle, through which HandleOutput writes for writer and
 * HandleBytes reads for the check. failed stops further frames, while report keeps the first
 * cause. ChosenAviSink decides in Begin between this sink and AviSink and passes the calls on.
 */
#include "OpenDmlSink.h"

#include <string.h>
#include "AviChoice.h"
#include "AviLogic.h"
#include "CutBack.h"
#include "OpenDmlCheck.h"

namespace {

// Full frames can be asked for with this handler as well as with 0; neither starts a compressor.
const uint32_t FullFramesHandler = mmioFOURCC('D', 'I', 'B', ' ');

// AVI 2.0's cut-back (OpenDmlCheck).
struct OpenDmlFormat {
    typedef OpenDmlCutBack Plan;
    // Held by reference, so the list must outlive this object; Finish drops the writer only after
    // MakeWhole has returned.
    const std::vector<uint32_t>& keyFrames;
    OpenDmlFacts Check(AviBytes& file) const { return CheckOpenDmlFile(file); }
    bool PlanCut(AviBytes& file, uint32_t most, Plan* plan) const {
        return PlanOpenDmlCutBack(file, most, &keyFrames, plan);
    }
    static const std::vector<uint8_t>& Tail(const Plan& plan) { return plan.tail; }
};

// The compressor's own word on the frame just compressed. Wine's compression manager hands
// ICSeqCompressFrame's caller the flags it asked with, not the ones the compressor set, so the
// compressor's answer is read where it left it: the ICCOMPRESS held in the state.
bool CompressorMadeKeyFrame(const COMPVARS& compressor) {
    // The cast below holds only for a state that is an ICCOMPRESS, so any other size answers
    // false.
    if (compressor.cbState != sizeof(ICCOMPRESS) || !compressor.lpState) return false;
    const ICCOMPRESS* request = static_cast<const ICCOMPRESS*>(compressor.lpState);
    return request->lpdwFlags && (*request->lpdwFlags & AVIIF_KEYFRAME) != 0;
}

// A write that found no room on a volume with room left met the file system's own limit on a
// file's size (FAT32's 4 GiB), which the system reports as a full disk.
uint32_t WriteFailure(const std::wstring& path, uint32_t error) {
    if (error != ERROR_DISK_FULL && error != ERROR_HANDLE_DISK_FULL) return error;
    const size_t slash = path.find_last_of(L"\\/");
    // The slash stays, so that a file in a drive's root asks about the root and not about the
    // drive's current folder.
    const std::wstring folder = slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash + 1);
    ULARGE_INTEGER available;
    // With 64 MiB or more still free, the disk is not taken to be full. When the free space cannot
    // be read, the first error stands.
    if (GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr) &&
        available.QuadPart >= (64u << 20))
        return ERROR_FILE_TOO_LARGE;
    return error;
}

} // namespace

// Returns 0 or an error code. position mirrors the handle's file pointer, so the sequential path
// holds only while nothing else moves that pointer between calls.
uint32_t HandleOutput::WriteAt(uint64_t offset, const void* data, size_t count) {
    // Sequential writes where the last one ended (Wine gives a write at an offset a slower path);
    // the pointer is set only for the header fields written in place.
    if (offset != position) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(handle, at, nullptr, FILE_BEGIN)) {
            // After a failed seek the pointer is not relied on: this value makes the next write at
            // an ordinary offset seek again.
            position = ~0ull;
            return GetLastError();
        }
        position = offset;
    }
    const uint8_t* from = static_cast<const uint8_t*>(data);
    while (count > 0) {
        // WriteFile takes a 32-bit count, so larger data goes out in parts of at most 1 GiB: 3 GiB
        // take three writes.
        const DWORD part = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
        DWORD written = 0;
        const BOOL ok = WriteFile(handle, from, part, &written, nullptr);
        // Added before the result is looked at, so that position stays in step also after a
        // partial write.
        position += written;
        if (!ok) {
            const DWORD error = GetLastError();
            // 0 would read as success to the caller, so a failure without a code gets one here.
            return error ? error : OpenDmlShortWrite;
        }
        if (written != part) return OpenDmlShortWrite;
        from += part;
        count -= part;
    }
    return 0;
}

OpenDmlSink::OpenDmlSink(const std::wstring& target, const AVICOMPRESSOPTIONS& options, bool keepEmpty,
                         uint64_t riffBytes)
    : target(target), temporary(TemporaryPathFor(target)), options(options), keepEmpty(keepEmpty),
      riffBytes(riffBytes) {}

// Covers a sink dropped without Finish or Abort; after either, StopCompressor returns at once.
OpenDmlSink::~OpenDmlSink() {
    StopCompressor();
}

bool OpenDmlSink::Fail(SinkFailure failure, uint32_t systemError) {
    // The first failure is the cause; what follows from it is not reported over it.
    if (report.failure == SinkFailure::None) {
        report.failure = failure;
        report.systemError = systemError;
    }
    return false;
}

// Opens the compressor and starts a sequence with input, which Begin must have set. format gets
// the output format with any bytes behind its header. compressing turns true on success alone,
// which tells StopCompressor whether there is a sequence to end.
bool OpenDmlSink::StartCompressor(std::vector<uint8_t>* format) {
    HIC hic = ICOpen(ICTYPE_VIDEO, options.fccHandler, ICMODE_COMPRESS);
    if (!hic) return false;
    compressor.cbSize = sizeof compressor;
    compressor.dwFlags = ICMF_COMPVARS_VALID;
    compressor.hic = hic;
    compressor.fccType = ICTYPE_VIDEO;
    compressor.fccHandler = options.fccHandler;
    compressor.lKey =
        (options.dwFlags & AVICOMPRESSF_KEYFRAMES) ? static_cast<LONG>(options.dwKeyFrameEvery) : 0;
    // lDataRate is in kilobytes a second, the option in bytes: 300000 becomes 292.
    compressor.lDataRate =
        (options.dwFlags & AVICOMPRESSF_DATARATE) ? static_cast<LONG>(options.dwBytesPerSecond / 1024) : 0;
    compressor.lQ = static_cast<LONG>(options.dwQuality);
    BITMAPINFO in = {};
    in.bmiHeader = input;
    const DWORD formatSize = ICCompressGetFormatSize(hic, &in);
    // A compressor can answer with a negative error code, which only the signed comparison
    // catches. The upper bound limits the copy below.
    if (static_cast<LONG>(formatSize) < static_cast<LONG>(sizeof(BITMAPINFOHEADER)) ||
        formatSize > (1u << 16) || !ICSeqCompressFrameStart(&compressor, &in) || !compressor.lpbiOut) {
        ICCompressorFree(&compressor);
        memset(&compressor, 0, sizeof compressor);
        return false;
    }
    compressing = true;
    const uint8_t* out = reinterpret_cast<const uint8_t*>(compressor.lpbiOut);
    format->assign(out, out + formatSize);
    return true;
}

void OpenDmlSink::StopCompressor() {
    if (!compressing) return;
    // The sequence is ended before the resources it works with are freed.
    ICSeqCompressFrameEnd(&compressor);
    ICCompressorFree(&compressor);
    memset(&compressor, 0, sizeof compressor);
    compressing = false;
}

bool OpenDmlSink::Begin(const SinkMovie& movie) {
    // Compares file identities and not path texts, and does so before hold.Take, so the temporary
    // file is not yet taken when the source turns out to be one of the two.
    FileIdentity source, other;
    if (IdentityOf(WidePath(movie.sourcePath), &source) &&
        ((IdentityOf(target, &other) && SameFile(source, other)) ||
         (IdentityOf(temporary, &other) && SameFile(source, other))))
        return Fail(SinkFailure::TargetIsSource, 0);

    FrameBufferSizes sizes = {};
    if (!ComputeFrameBufferSizes(movie.width, movie.height, &sizes))
        return Fail(SinkFailure::Create, ERROR_NOT_ENOUGH_MEMORY);
    width = movie.width;
    height = movie.height;
    framesWanted = movie.partFrames ? movie.partFrames : movie.frameCount;
    frameBytes = sizes.dibBytes - sizeof(BITMAPINFOHEADER);
    // The picture begins at 8, which leaves room for a chunk header in front and a pad byte
    // behind. WriteFrame lays out compressed and sound alike.
    video.assign(8 + static_cast<size_t>(frameBytes) + 1, 0);
    const DibHeader header = MakeDibHeader(width, height);
    static_assert(sizeof header == sizeof input, "same layout");
    memcpy(&input, &header, sizeof input);
    // From here on a blockAlign of 0 means no sound, so a movie with sound and a zero there is
    // refused instead of being written silent.
    if (movie.hasAudio && movie.audio.blockAlign == 0) return Fail(SinkFailure::Streams, 0);
    blockAlign = movie.hasAudio ? movie.audio.blockAlign : 0;

    const DWORD error = hold.Take(temporary);
    if (error == ERROR_LOCK_VIOLATION) return Fail(SinkFailure::TargetBusy, error);
    if (error) return Fail(SinkFailure::Create, error);

    OpenDmlVideo format;
    const StreamRate rate = VideoStreamRate(movie.rate, movie.divisor);
    format.rate = rate.rate;
    format.scale = rate.scale;
    format.width = width;
    format.height = height;
    format.handler = 0;
    format.quality = 0;
    format.compressed = options.fccHandler != 0 && options.fccHandler != FullFramesHandler;
    if (format.compressed) {
        if (!StartCompressor(&format.format)) return Fail(SinkFailure::Streams, 0);
        format.handler = options.fccHandler;
        format.quality = options.dwQuality;
    } else {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&header);
        format.format.assign(bytes, bytes + sizeof header);
    }
    OpenDmlAudio audio;
    if (blockAlign) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&movie.audio);
        audio.format.assign(bytes, bytes + sizeof movie.audio);
        audio.samplesPerSec = movie.audio.samplesPerSec;
        audio.blockAlign = blockAlign;
    }
    OpenDmlLimits limits;
    limits.riffLimit = riffBytes;
    output.reset(new HandleOutput(hold.Handle()));
    writer.reset(new OpenDmlWriter(*output, format, blockAlign ? &audio : nullptr, limits));
    // The local failed hides the member, hence this->failed. The member makes Fits and WriteFrame
    // refuse from then on.
    if (const uint32_t failed = writer->Begin()) {
        this->failed = true;
        return Fail(SinkFailure::Create, failed);
    }
    return true;
}

bool OpenDmlSink::Fits(uint32_t audioBytes) const {
    if (!writer || failed) return false;
    // Rounded down to whole samples just as WriteFrame does, so both count the same bytes: at a
    // blockAlign of 4, 1003 bytes become 1000.
    const uint32_t sound = blockAlign ? AudioSampleCount(audioBytes, blockAlign) * blockAlign : 0;
    // A compressed frame is taken to be no larger than the frame itself or the largest so far.
    return writer->FrameFits(frameBytes > largestChunk ? frameBytes : largestChunk, sound);
}

bool OpenDmlSink::WriteFrame(const SinkFrame& picture) {
    if (!writer || failed) return false;
    FlipIntoDib(picture.pixels, &video[8], width, height);
    uint8_t* chunk = &video[8];
    uint32_t chunkBytes = frameBytes;
    bool key = true;
    std::vector<uint8_t>& packed = compressed;
    if (compressing) {
        BOOL isKey = FALSE;
        LONG size = 0;
        const void* out = ICSeqCompressFrame(&compressor, 0, &video[8], &isKey, &size);
        if (!out || size < 0) {
            failed = true;
            return Fail(SinkFailure::Write, 0);
        }
        // The buffer only grows and is used again for the next frame. chunk is set after the
        // resize, which may move the bytes.
        if (packed.size() < 8 + static_cast<size_t>(size) + 1)
            packed.resize(8 + static_cast<size_t>(size) + 1);
        memcpy(&packed[8], out, static_cast<size_t>(size));
        chunk = &packed[8];
        chunkBytes = static_cast<uint32_t>(size);
        key = isKey != FALSE || CompressorMadeKeyFrame(compressor);
        if (chunkBytes > largestChunk) largestChunk = chunkBytes;
    }
    const uint32_t soundBytes =
        blockAlign ? AudioSampleCount(picture.audioBytes, blockAlign) * blockAlign : 0;
    if (sound.size() < 8 + static_cast<size_t>(soundBytes) + 1)
        sound.resize(8 + static_cast<size_t>(soundBytes) + 1);
    if (soundBytes) memcpy(&sound[8], picture.audio, soundBytes);
    if (const uint32_t error = writer->WriteFrame(chunk, chunkBytes, key, &sound[8], soundBytes)) {
        failed = true;
        return Fail(SinkFailure::Write, WriteFailure(temporary, error));
    }
    return true;
}

// Runs after a failed write too, since the frames up to the last whole one can still be kept. The
// compressor is stopped, the writer finishes the file, and the check decides whether MakeWhole has
// to cut it back. A file that is not placed is removed by Abort.
void OpenDmlSink::Finish() {
    if (!writer) {
        Abort();
        return;
    }
    StopCompressor();
    if (!failed) {
        if (const uint32_t error = writer->Finish()) {
            failed = true;
            Fail(SinkFailure::Close, error);
        }
    }
    HandleBytes bytes(hold.Handle());
    const OpenDmlFacts facts = CheckOpenDmlFile(bytes);
    // The frame count catches a file that agrees with itself but does not hold what the writer
    // wrote.
    const bool whole = !failed && facts.whole && facts.videoFrames == writer->FramesWritten();
    if (!whole) Fail(SinkFailure::Close, 0);
    uint32_t frames = 0;
    DWORD error = 0;
    const bool kept = MakeWhole(hold.Handle(), whole, OpenDmlFormat{writer->KeyFrames()}, &frames, &error);
    // Fills in a system error only where the report has none, as after the failure recorded above
    // with 0.
    if (error && report.systemError == 0) report.systemError = error;
    writer.reset();
    if (!PlaceTemporaryFile(hold, temporary, target, kept, frames, framesWanted, keepEmpty, report)) Abort();
}

void OpenDmlSink::Abort() {
    StopCompressor();
    writer.reset();
    // Without a handle, a file of that name is not this sink's to delete. The handle is released
    // first because an open one can keep DeleteFileW from removing the file.
    if (hold.Handle() != INVALID_HANDLE_VALUE) {
        hold.Release();
        DeleteFileW(temporary.c_str());
    }
}

ChosenAviSink::ChosenAviSink(const std::wstring& target, const AVICOMPRESSOPTIONS& options, bool keepEmpty)
    : target(target), options(options), keepEmpty(keepEmpty) {}

bool ChosenAviSink::Begin(const SinkMovie& movie) {
    char text[32] = "";
    const DWORD length = GetEnvironmentVariableA("LQ_RIFF_SWITCH_BYTES", text, sizeof text);
    // The call gives the length when the text fits, the size needed when it does not, and 0 when
    // the variable is not set; only a text that fits is parsed. A riffSwitch of 0 stands for the
    // default limits.
    const uint64_t riffSwitch = length > 0 && length < sizeof text ? RiffSwitchBytes(text) : 0;
    // A value from the variable serves twice, as the size at which the choice turns and as the
    // RIFF chunk limit.
    openDml = !UsesAviInterface(movie, riffSwitch ? riffSwitch : AviFileLimit);
    if (openDml)
        sink.reset(new OpenDmlSink(target, options, keepEmpty, riffSwitch ? riffSwitch : OpenDmlRiffLimit));
    else
        sink.reset(new AviSink(target, options, keepEmpty));
    return sink->Begin(movie);
}

void ChosenAviSink::Finish() {
    if (sink) sink->Finish();
}

void ChosenAviSink::Abort() {
    if (sink) sink->Abort();
}
