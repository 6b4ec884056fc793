// The video compressors installed on the system, as -c and --codecs name them.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

struct Compressor {
    uint32_t fccHandler;
    std::string name;
    std::string description;
};

std::vector<Compressor> InstalledCompressors();
// --codecs: the table of compressors on the output stream; the exit code.
int ListCompressors();
// The installed compressor's own code for what was typed, or false when none matches.
bool FindCompressor(uint32_t typed, uint32_t* installed);
