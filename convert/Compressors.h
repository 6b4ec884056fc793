// The video compressors installed on the system, as -c and --codecs name them.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

struct Compressor {
    uint32_t fccHandler;
    std::string name;
    std::string description;
    bool takesFrames; // it compresses the conversion's 24-bit frames
};

std::vector<Compressor> InstalledCompressors();
// The compressor (open in query mode) compresses the conversion's frames: 24-bit DIBs of that size.
// The same of an installed compressor by its code; false when it cannot be opened.
bool CompressorTakesFrames(uint32_t fccHandler, uint32_t width, uint32_t height);
// --codecs: the table of compressors on the output stream; the exit code.
int ListCompressors();
// The installed compressor's own code for what was typed, or false when none matches.
bool FindCompressor(uint32_t typed, uint32_t* installed);
