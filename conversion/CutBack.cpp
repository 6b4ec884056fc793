#include "CutBack.h"

DWORD CarryOutCutBack(HANDLE handle, uint64_t end, const std::vector<uint8_t>& tail,
                      const std::vector<AviCutBack::Word>& words) {
    DWORD error = CutFileAt(handle, end);
    if (!error) error = WriteFileAt(handle, end, tail.data(), static_cast<DWORD>(tail.size()));
    for (size_t i = 0; !error && i < words.size(); i++) {
        const uint8_t word[4] = {static_cast<uint8_t>(words[i].value), static_cast<uint8_t>(words[i].value >> 8),
                                 static_cast<uint8_t>(words[i].value >> 16),
                                 static_cast<uint8_t>(words[i].value >> 24)};
        error = WriteFileAt(handle, words[i].offset, word, sizeof word);
    }
    if (!error && !FlushFileBuffers(handle)) error = GetLastError();
    return error;
}
