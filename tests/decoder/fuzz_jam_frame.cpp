// libFuzzer: the fast frame decoder against the plain loop on buffers of the exact sizes, so the
// sanitizer sees any byte read or written outside them.
//   input: refMode byte, decodedSize (2 bytes), previous frame size (2 bytes), payload
#include "FrameDecompressor.h"
#include "ReferenceDecompress.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const unsigned refMode = data[0];
    const int32_t decodedSize = int32_t(data[1] | data[2] << 8);
    const size_t previousSize = size_t(data[3] | data[4] << 8);
    std::vector<uint8_t> payload(data + 5, data + size);
    std::vector<uint8_t> previous(previousSize);
    for (size_t i = 0; i < previousSize; ++i)
        previous[i] = uint8_t(i * 31 + 7);
    const size_t outputSize = size_t(decodedSize) + JamCopyOverrun;
    std::vector<uint8_t> fast(outputSize), plain(outputSize);
    int64_t a = decompressFrame(payload.data(), payload.size(), fast.data(), outputSize, decodedSize, refMode,
                                previous.data(), previous.size());
    int64_t b = ReferenceDecompress(payload.data(), payload.size(), plain.data(), outputSize, decodedSize,
                                    refMode, previous.data(), previous.size());
    if (a != b) __builtin_trap();
    if (a > 0 && memcmp(fast.data(), plain.data(), size_t(a)) != 0) __builtin_trap();
    return 0;
}
