#include "AviTestSupport.h"

#include <stdio.h>

std::string TempAviPath(const char* stem) {
    static int serial = 0;
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    char path[MAX_PATH + 64];
    snprintf(path, sizeof path, "%slq_%s_%lu_%d.avi", folder, stem, GetCurrentProcessId(), ++serial);
    DeleteFileA(path);
    return path;
}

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
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    return bytes;
}
