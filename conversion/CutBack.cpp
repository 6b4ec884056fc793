/*
 * Finishes a conversion's temporary file: CarryOutCutBack applies a plan's cut, tail and patched
 * words through the open handle, and PlaceTemporaryFile decides from the frame count and the
 * recorded failure whether the closed file takes the target's name.
 */
#include "CutBack.h"

bool PlaceTemporaryFile(TargetHold& hold, const std::wstring& temporary, const std::wstring& target,
                        bool kept, uint32_t frames, uint32_t wanted, bool keepEmpty, SinkReport& report) {
    if (!kept || (frames == 0 && (!keepEmpty || report.failure != SinkFailure::None))) {
        report.removed = !kept;
        return false;
    }
    // Only a finished conversion replaces an earlier file.
    const bool finished = report.failure == SinkFailure::None && frames == wanted;
    if (!finished && GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        report.earlierKept = true;
        return false;
    }
    report.framesKept = frames;
    const DWORD error = MoveIntoPlace(temporary, target);
    // The hold lasts until the move has been tried, whether or not it succeeded.
    hold.Release();
    if (error) {
        // The finished file stays under its temporary name; the target is as it was.
        if (report.failure == SinkFailure::None) {
            report.failure = SinkFailure::Replace;
            report.systemError = error;
        }
        // True although the move failed: false would have the caller remove a file that is worth
        // keeping.
        return true;
    }
    report.kept = true;
    return true;
}

DWORD CarryOutCutBack(HANDLE handle, uint64_t end, const std::vector<uint8_t>& tail,
                      const std::vector<AviCutBack::Word>& words) {
    DWORD error = CutFileAt(handle, end);
    if (!error) error = WriteFileAt(handle, end, tail.data(), static_cast<DWORD>(tail.size()));
    for (size_t i = 0; !error && i < words.size(); i++) {
        // Lowest byte first, as AVI stores its numbers: 0x01020304 goes out as 04 03 02 01.
        const uint8_t word[4] = {
            static_cast<uint8_t>(words[i].value), static_cast<uint8_t>(words[i].value >> 8),
            static_cast<uint8_t>(words[i].value >> 16), static_cast<uint8_t>(words[i].value >> 24)};
        error = WriteFileAt(handle, words[i].offset, word, sizeof word);
    }
    if (!error && !FlushFileBuffers(handle)) error = GetLastError();
    return error;
}
