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

// The main header's microseconds a frame as stored in the file (RIFF, LIST hdrl, then avih);
// 0 when the file does not begin that way.
uint32_t FrameDurationOf(const std::string& path);

// A run-length compressor ((count, byte) pairs) that can be installed in this process, with a
// log of what the compressing stream asked of it.
const DWORD TestCodec = mmioFOURCC('l', 'q', 'r', 'l');
struct CodecLog {
    std::vector<bool> keyFramesAsked;
    bool framesInfoSeen = false;
    LONG keyRate = 0;
    LONG dataRate = 0;
};
extern CodecLog codecLog;
// Frames from this one on fail to compress (-1: none); each frame takes this long.
extern LONG codecFailFrom;
extern DWORD codecDelayMs;

// Installs the compressor and clears its log and settings.
bool InstallTestCodec();
void RemoveTestCodec();
std::vector<uint8_t> RunLengthDecode(const std::vector<uint8_t>& in);
AVICOMPRESSOPTIONS TestCodecOptions(DWORD keyFrameEvery, DWORD bytesPerSecond);
// What the compressor chooser gives for "Full Frames (Uncompressed)".
AVICOMPRESSOPTIONS FullFramesOptions();
