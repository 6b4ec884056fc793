// Reading back AVI files with the platform's AVI file interface, for the converter's tests.
#pragma once

#include <windows.h>
#include <vfw.h>
#include <stdint.h>
#include <string>
#include <vector>

// A fresh path in the temporary folder, unique within the run.
std::string TempAviPath(const char* stem);

struct StreamReadBack {
    bool present = false;
    AVISTREAMINFOA info = {};
    LONG length = 0;
    std::vector<uint8_t> format;
    // Every sample's bytes in order (video: one entry a frame; audio: one entry, all bytes).
    std::vector<std::vector<uint8_t>> samples;
    std::vector<bool> keyFrames; // video only
};

struct AviReadBack {
    bool opened = false;
    DWORD streamCount = 0;
    StreamReadBack video;
    StreamReadBack audio;
};

// Opens the file for reading and reads both kinds of stream completely.
AviReadBack ReadAvi(const std::string& path);

// Bytes of a file, empty when it cannot be read.
std::vector<uint8_t> FileBytes(const std::string& path);
