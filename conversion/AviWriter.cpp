#include "AviWriter.h"

#include <string.h>
#include "AviLogic.h"
#include "WideText.h"

static const uint64_t DiskCheckBytes = 4u << 20;
// CLSID_AVIFile, the interface's own AVI file handler.
static const CLSID AviFileHandler = {0x00020000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

static void FillStreamInfo(const StreamHeaderValues& values, AVISTREAMINFOA* info) {
    memset(info, 0, sizeof *info);
    info->fccType = values.fccType;
    info->fccHandler = values.fccHandler;
    info->dwScale = values.scale;
    info->dwRate = values.rate;
    info->dwInitialFrames = values.initialFrames;
    info->dwSuggestedBufferSize = values.suggestedBufferSize;
    info->dwQuality = values.quality;
    info->dwSampleSize = values.sampleSize;
    info->rcFrame.right = values.frameRight;
    info->rcFrame.bottom = values.frameBottom;
}

AVICOMPRESSOPTIONS AviCompressOptions(const CompressOptionValues& values) {
    AVICOMPRESSOPTIONS options = {};
    options.fccType = values.fccType;
    options.fccHandler = values.fccHandler;
    options.dwKeyFrameEvery = values.keyFrameEvery;
    options.dwQuality = values.quality;
    options.dwBytesPerSecond = values.bytesPerSecond;
    options.dwFlags = values.flags;
    return options;
}

AviWriter::AviWriter()
    : file(nullptr), videoStream(nullptr), compressedStream(nullptr), audioStream(nullptr),
      audioBlockAlign(0), audioSamplesWritten(0), bytesWritten(0), diskCheckedAt(0), sizeTally(),
      frameDuration(0), lastError(0) {}

// Keeps the interface's result when it is a failure.
static bool Succeeded(HRESULT result, HRESULT* lastError) {
    if (result != 0) *lastError = result;
    return result == 0;
}

// The file on disk must have grown to at least the bytes handed over, less what the interface
// may still hold in its buffers.
bool AviWriter::DataReachedDisk(uint64_t slack) const {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return size + slack >= bytesWritten;
}

bool AviWriter::InitLibrary() {
    AVIFileInit();
    return true;
}

bool AviWriter::ExitLibrary() {
    AVIFileExit();
    return true;
}

bool AviWriter::OpenFile(const char* path) {
    if (!path) return false;
    const std::wstring wide = WideFromAnsi(path);
    return !wide.empty() && OpenFile(wide.c_str());
}

bool AviWriter::OpenFile(const wchar_t* path) {
    if (!path) return false;
    // The AVI handler named: the interface would otherwise pick one by the name's extension.
    CLSID handler = AviFileHandler;
    if (Succeeded(AVIFileOpenW(&file, path, OF_CREATE | OF_WRITE, &handler), &lastError)) {
        // The full path: a file chooser may change the current folder during the conversion.
        wchar_t full[MAX_PATH * 2];
        DWORD length = GetFullPathNameW(path, MAX_PATH * 2, full, nullptr);
        this->path = length > 0 && length < MAX_PATH * 2 ? full : path;
        return true;
    }
    file = nullptr;
    return false;
}

bool AviWriter::CreateVideoStream(int32_t frameRate, int32_t width, int32_t height) {
    return CreateVideoStream(static_cast<uint32_t>(frameRate), 1, width, height);
}

bool AviWriter::CreateVideoStream(uint32_t rate, uint32_t scale, int32_t width, int32_t height) {
    if (!file) return false;
    AVISTREAMINFOA info;
    const StreamHeaderValues values = VideoStreamValues(rate, scale, width, height);
    FillStreamInfo(values, &info);
    if (Succeeded(AVIFileCreateStreamA(file, &videoStream, &info), &lastError)) {
        frameDuration = MicroSecondsPerFrame(values.rate, values.scale);
        return true;
    }
    videoStream = nullptr;
    return false;
}

bool AviWriter::CreateCompressedStream(int32_t width, int32_t height, const AVICOMPRESSOPTIONS& options) {
    if (!videoStream) return false;
    AVICOMPRESSOPTIONS copy = options;
    if (!Succeeded(AVIMakeCompressedStream(&compressedStream, videoStream, &copy, nullptr), &lastError)) {
        compressedStream = nullptr;
        return false;
    }
    DibHeader header = MakeDibHeader(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    BITMAPINFOHEADER format;
    static_assert(sizeof format == sizeof header, "same layout");
    memcpy(&format, &header, sizeof format);
    return Succeeded(AVIStreamSetFormat(compressedStream, 0, &format, format.biSize + 4 * format.biClrUsed),
                     &lastError);
}

bool AviWriter::CreateAudioStream(const WAVEFORMATEX& format) {
    // Samples of no bytes cannot carry any sound, and would make every position 0.
    if (!file || format.nBlockAlign == 0) return false;
    PcmFormat pcm;
    static_assert(sizeof pcm == sizeof format, "same layout");
    memcpy(&pcm, &format, sizeof pcm);
    AVISTREAMINFOA info;
    FillStreamInfo(AudioStreamValues(pcm), &info);
    if (!Succeeded(AVIFileCreateStreamA(file, &audioStream, &info), &lastError)) {
        audioStream = nullptr;
        return false;
    }
    WAVEFORMATEX stored = format;
    if (!Succeeded(AVIStreamSetFormat(audioStream, 0, &stored, sizeof stored), &lastError)) return false;
    audioBlockAlign = format.nBlockAlign;
    audioSamplesWritten = 0;
    return true;
}

bool AviWriter::WriteVideoFrame(const DibFrame& frame, int32_t index) {
    if (!file || !compressedStream) return false;
    const BITMAPINFOHEADER& header = frame.header;
    const BYTE* pixels = reinterpret_cast<const BYTE*>(&frame) + header.biSize + 4 * header.biClrUsed;
    if (!Succeeded(AVIStreamWrite(compressedStream, index, 1, const_cast<BYTE*>(pixels),
                                  static_cast<LONG>(header.biSizeImage), 0, nullptr, nullptr),
                   &lastError))
        return false;
    // What the file stream stored for this frame, after any compression.
    LONG stored = 0;
    AVIStreamRead(videoStream, index, 1, nullptr, 0, &stored, nullptr);
    if (stored > 0) bytesWritten += static_cast<uint64_t>(stored);
    TallyChunk(&sizeTally, stored > 0 ? static_cast<uint32_t>(stored) : 0, true);
    // Asking for the file's size costs a call into the system: once every few megabytes.
    if (bytesWritten < diskCheckedAt + DiskCheckBytes) return true;
    diskCheckedAt = bytesWritten;
    return DataReachedDisk((1u << 20) + 2 * static_cast<uint64_t>(header.biSizeImage));
}

bool AviWriter::WriteAudio(const void* data, uint32_t byteCount) {
    if (!file || !audioStream) return false;
    uint32_t samples = AudioSampleCount(byteCount, audioBlockAlign);
    if (samples == 0) return true;
    // Appended where the stream itself says it ends.
    if (!Succeeded(AVIStreamWrite(audioStream, AVIStreamLength(audioStream), static_cast<LONG>(samples),
                                  const_cast<void*>(data), static_cast<LONG>(samples * audioBlockAlign), 0,
                                  nullptr, nullptr),
                   &lastError))
        return false;
    audioSamplesWritten += samples;
    bytesWritten += samples * audioBlockAlign;
    TallyChunk(&sizeTally, samples * audioBlockAlign, false);
    return true;
}

bool AviWriter::FrameFits(uint32_t inputBytes, uint32_t audioBytes) const {
    const uint32_t audioChunk =
        audioStream ? AudioSampleCount(audioBytes, audioBlockAlign) * audioBlockAlign : 0;
    return NextFrameFits(sizeTally, inputBytes, audioChunk);
}

static bool PatchWord(HANDLE handle, size_t offset, const uint8_t* header, uint32_t value) {
    uint32_t stored;
    memcpy(&stored, header + offset, sizeof stored);
    if (stored == value) return true;
    if (SetFilePointer(handle, static_cast<LONG>(offset), nullptr, FILE_BEGIN) != offset) return false;
    DWORD written = 0;
    return WriteFile(handle, &value, sizeof value, &written, nullptr) && written == sizeof value;
}

// Mends two header fields that some versions of the AVI file interface write wrong, each only
// when it is wrong: the audio stream's length (the number of audio chunks instead of the samples:
// players cut the sound short) and the main header's microseconds a frame (the frame rate times
// a million: players that time by it play at the wrong speed).
static void CorrectHeaders(const std::wstring& path, uint32_t frameDuration, bool hasAudio,
                           uint32_t samples) {
    // Shared: the conversion may hold the file open itself.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    uint8_t header[8192];
    DWORD got = 0;
    size_t offset = 0;
    if (ReadFile(handle, header, sizeof header, &got, nullptr)) {
        if (frameDuration != 0 && FindFrameDurationField(header, got, &offset))
            PatchWord(handle, offset, header, frameDuration);
        if (hasAudio && FindStreamLengthField(header, got, FourCcAuds, &offset))
            PatchWord(handle, offset, header, samples);
    }
    CloseHandle(handle);
}

bool AviWriter::Release() {
    if (videoStream) AVIStreamRelease(videoStream);
    if (compressedStream) AVIStreamRelease(compressedStream);
    const bool hadAudio = audioStream != nullptr;
    if (audioStream) AVIStreamRelease(audioStream);
    bool complete = true;
    if (file) {
        AVIFileRelease(file);
        CorrectHeaders(path, frameDuration, hadAudio, audioSamplesWritten);
        complete = DataReachedDisk(0);
    }
    file = nullptr;
    videoStream = nullptr;
    compressedStream = nullptr;
    audioStream = nullptr;
    audioBlockAlign = 0;
    audioSamplesWritten = 0;
    bytesWritten = 0;
    diskCheckedAt = 0;
    sizeTally = AviSizeTally();
    frameDuration = 0;
    lastError = 0;
    path.clear();
    return complete;
}
