/*
 * Gives the AVI tests their means of checking a file from outside: fresh file names, a read-back
 * through the platform's AVI file interface, raw file bytes, and a run-length video compressor
 * that runs inside the test process. ReadAvi opens the file and passes it to ReadStream once for
 * video and once for audio. The compressor is a driver procedure called with messages; it records
 * what it is asked in the shared codecLog and obeys codecFailFrom and codecDelayMs.
 * InstallTestCodec resets all three, so a test has to set them after installing and read the log
 * before the next install.
 */
#include "AviTestSupport.h"

#include <stdio.h>
#include <string.h>

std::string TempAviPath(const char* stem) {
    static int serial = 0;
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    char path[MAX_PATH + 64];
    // The process id keeps runs side by side apart, and the counter the calls within one run.
    // GetTempPathA ends the folder with a backslash, so none is added.
    snprintf(path, sizeof path, "%slq_%s_%lu_%d.avi", folder, stem, GetCurrentProcessId(), ++serial);
    DeleteFileA(path);
    return path;
}

// Leaves present false and everything else at its defaults when the file has no stream of this
// type.
static void ReadStream(PAVIFILE file, DWORD type, StreamReadBack& out) {
    PAVISTREAM stream = nullptr;
    if (AVIFileGetStream(file, &stream, type, 0) != 0) return;
    out.present = true;
    AVIStreamInfoA(stream, &out.info, sizeof out.info);
    out.length = AVIStreamLength(stream);
    LONG formatSize = 0;
    AVIStreamReadFormat(stream, 0, nullptr, &formatSize);
    if (formatSize > 0) {
        out.format.resize(formatSize);
        AVIStreamReadFormat(stream, 0, out.format.data(), &formatSize);
    }
    const LONG start = AVIStreamStart(stream);
    if (type == streamtypeVIDEO) {
        for (LONG i = start; i < start + out.length; i++) {
            LONG bytes = 0;
            // A null buffer asks only for the sample's size; an empty sample is then stored
            // without a second call.
            AVIStreamRead(stream, i, 1, nullptr, 0, &bytes, nullptr);
            std::vector<uint8_t> sample(bytes);
            if (bytes > 0) AVIStreamRead(stream, i, 1, sample.data(), bytes, nullptr, nullptr);
            out.samples.push_back(sample);
            out.keyFrames.push_back(AVIStreamIsKeyFrame(stream, i) != 0);
        }
    } else if (out.length > 0) {
        LONG bytes = 0;
        AVIStreamRead(stream, start, out.length, nullptr, 0, &bytes, nullptr);
        std::vector<uint8_t> all(bytes);
        LONG got = 0;
        if (bytes > 0) AVIStreamRead(stream, start, out.length, all.data(), bytes, &got, nullptr);
        // Keeps only the bytes the read delivered, not the size asked for.
        all.resize(got);
        out.samples.push_back(all);
    }
    AVIStreamRelease(stream);
}

AviReadBack ReadAvi(const std::string& path) {
    AviReadBack back;
    AVIFileInit();
    PAVIFILE file = nullptr;
    if (AVIFileOpenA(&file, path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr) == 0) {
        back.opened = true;
        AVIFILEINFOA info = {};
        AVIFileInfoA(file, &info, sizeof info);
        back.streamCount = info.dwStreams;
        ReadStream(file, streamtypeVIDEO, back.video);
        ReadStream(file, streamtypeAUDIO, back.audio);
        AVIFileRelease(file);
    }
    AVIFileExit();
    return back;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    return bytes;
}

CodecLog codecLog;
LONG codecFailFrom = -1;
DWORD codecDelayMs = 0;

// The count must fit in one byte, so runs end at 255: 300 equal bytes become (255, b) and (45, b).
// Without repeats each byte takes two, so out needs room for twice the input, which is what the
// codec's size answers promise.
static uint32_t RunLengthEncode(const uint8_t* in, uint32_t size, uint8_t* out) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < size;) {
        uint32_t run = 1;
        while (i + run < size && run < 255 && in[i + run] == in[i])
            run++;
        out[n++] = static_cast<uint8_t>(run);
        out[n++] = in[i];
        i += run;
    }
    return n;
}

std::vector<uint8_t> RunLengthDecode(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < in.size(); i += 2)
        out.insert(out.end(), in[i], in[i + 1]);
    return out;
}

static bool AcceptsInput(const BITMAPINFOHEADER* in) {
    return in && in->biBitCount == 24 && in->biCompression == BI_RGB;
}

static LRESULT CALLBACK TestCodecProc(DWORD_PTR, HDRVR, UINT message, LPARAM lParam1, LPARAM lParam2) {
    switch (message) {
    case DRV_LOAD:
    case DRV_ENABLE:
    case DRV_OPEN:
    case DRV_CLOSE:
    case DRV_DISABLE:
    case DRV_FREE:
        // Zero here would refuse the load or the open.
        return 1;
    case ICM_GETINFO: {
        ICINFO* info = reinterpret_cast<ICINFO*>(lParam1);
        memset(info, 0, sizeof *info);
        info->dwSize = sizeof *info;
        info->fccType = ICTYPE_VIDEO;
        info->fccHandler = TestCodec;
        info->dwFlags = VIDCF_TEMPORAL | VIDCF_FASTTEMPORALC | VIDCF_CRUNCH | VIDCF_COMPRESSFRAMES;
        return sizeof *info;
    }
    case ICM_GETDEFAULTQUALITY:
        *reinterpret_cast<DWORD*>(lParam1) = 7500;
        return ICERR_OK;
    case ICM_COMPRESS_FRAMES_INFO: {
        const ICCOMPRESSFRAMES* frames = reinterpret_cast<const ICCOMPRESSFRAMES*>(lParam1);
        codecLog.framesInfoSeen = true;
        codecLog.keyRate = frames->lKeyRate;
        codecLog.dataRate = frames->lDataRate;
        return ICERR_OK;
    }
    case ICM_COMPRESS_QUERY:
    case ICM_COMPRESS_BEGIN:
        return AcceptsInput(reinterpret_cast<const BITMAPINFOHEADER*>(lParam1)) ? ICERR_OK : ICERR_BADFORMAT;
    case ICM_COMPRESS_GET_FORMAT: {
        const BITMAPINFOHEADER* in = reinterpret_cast<const BITMAPINFOHEADER*>(lParam1);
        BITMAPINFOHEADER* out = reinterpret_cast<BITMAPINFOHEADER*>(lParam2);
        // Without an output buffer the call only asks how large the format is.
        if (!out) return sizeof(BITMAPINFOHEADER);
        if (!AcceptsInput(in)) return ICERR_BADFORMAT;
        *out = *in;
        out->biCompression = TestCodec;
        out->biSizeImage = in->biSizeImage * 2;
        return ICERR_OK;
    }
    case ICM_COMPRESS_GET_SIZE:
        return reinterpret_cast<const BITMAPINFOHEADER*>(lParam1)->biSizeImage * 2;
    case ICM_COMPRESS_END:
        return ICERR_OK;
    case ICM_COMPRESS: {
        ICCOMPRESS* c = reinterpret_cast<ICCOMPRESS*>(lParam1);
        if (codecDelayMs) Sleep(codecDelayMs);
        // Fails before the log entry is made, so keyFramesAsked has none for a failed frame.
        if (codecFailFrom >= 0 && c->lFrameNum >= codecFailFrom) return ICERR_INTERNAL;
        // Every frame is encoded by itself; the key frame request changes only the log and the
        // flag handed back.
        const bool key = (c->dwFlags & ICCOMPRESS_KEYFRAME) != 0;
        codecLog.keyFramesAsked.push_back(key);
        // The caller learns the compressed size from this field.
        c->lpbiOutput->biSizeImage =
            RunLengthEncode(static_cast<const uint8_t*>(c->lpInput), c->lpbiInput->biSizeImage,
                            static_cast<uint8_t*>(c->lpOutput));
        if (c->lpdwFlags) *c->lpdwFlags = key ? AVIIF_KEYFRAME : 0;
        if (c->lpckid) *c->lpckid = 0;
        return ICERR_OK;
    }
    }
    return ICERR_UNSUPPORTED;
}

bool InstallTestCodec() {
    // Clears what an earlier test left before the driver can be called.
    codecLog = CodecLog();
    codecFailFrom = -1;
    codecDelayMs = 0;
    return ICInstall(ICTYPE_VIDEO, TestCodec, reinterpret_cast<LPARAM>(TestCodecProc), nullptr,
                     ICINSTALL_FUNCTION) != 0;
}

void RemoveTestCodec() {
    ICRemove(ICTYPE_VIDEO, TestCodec, 0);
}

AVICOMPRESSOPTIONS TestCodecOptions(DWORD keyFrameEvery, DWORD bytesPerSecond) {
    AVICOMPRESSOPTIONS options = {};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = TestCodec;
    options.dwKeyFrameEvery = keyFrameEvery;
    options.dwQuality = 0xFFFFFFFF;
    options.dwBytesPerSecond = bytesPerSecond;
    // A zero argument leaves its flag out, so the matching field is not applied.
    options.dwFlags =
        (keyFrameEvery ? AVICOMPRESSF_KEYFRAMES : 0) | (bytesPerSecond ? AVICOMPRESSF_DATARATE : 0);
    return options;
}

AVICOMPRESSOPTIONS FullFramesOptions() {
    AVICOMPRESSOPTIONS options = {};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
    options.dwKeyFrameEvery = 0xFFFFFFFF;
    options.dwQuality = 0xFFFFFFFF;
    options.dwBytesPerSecond = 300 * 1024;
    options.dwFlags = AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE;
    return options;
}

uint32_t FrameDurationOf(const std::string& path) {
    std::vector<uint8_t> bytes = FileBytes(path);
    // The RIFF header and the hdrl list header take 12 bytes each, so avih is at 24, its size at
    // 28 and its data at 32. The frame duration is the first word there, which is why 36 bytes are
    // enough.
    if (bytes.size() < 36 || memcmp(&bytes[24], "avih", 4) != 0) return 0;
    uint32_t micro;
    memcpy(&micro, &bytes[32], sizeof micro);
    return micro;
}
