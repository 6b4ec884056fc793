#include "WavWriter.h"

#include "SequenceLogic.h"
#include "TargetFile.h"
#include "TemporaryName.h"

DWORD WavWriter::Open(const std::wstring& target, const PcmFormat& format, WavForm wavForm) {
    Discard();
    path = target;
    // A name of the program's own, opened without sharing: it also keeps a second conversion of
    // the same WAV out.
    partPath = TemporaryPathFor(target);
    pcm = format;
    form = wavForm;
    bytes = 0;
    tooLong = false;
    // Made anew: a leftover of a run that died is removed first, never written through, as it
    // may be a link to a file of the user's.
    for (int attempt = 0; file == INVALID_HANDLE_VALUE; attempt++) {
        file = CreateFileW(partPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) break;
        DWORD error = GetLastError();
        if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt > 0) return error;
        error = RemoveLeftover(partPath);
        if (error) return error;
    }
    uint8_t header[WavMostHeaderBytes];
    BuildWavHeaderOf(form, pcm, 0, header);
    const DWORD headerBytes = static_cast<DWORD>(WavHeaderSize(form));
    DWORD written = 0;
    if (!WriteFile(file, header, headerBytes, &written, nullptr) || written != headerBytes) {
        const DWORD error = GetLastError() ? GetLastError() : ERROR_DISK_FULL;
        Discard();
        return error;
    }
    return 0;
}

DWORD WavWriter::Append(const void* audio, uint32_t count) {
    // Whole samples only, as the AVI's sound stream takes them.
    const uint32_t whole = AudioSampleCount(count, pcm.blockAlign) * pcm.blockAlign;
    if (whole == 0) return 0;
    if (!Fits(whole)) {
        tooLong = true;
        return ERROR_FILE_TOO_LARGE;
    }
    DWORD written = 0;
    // The part that went in after a failure is cut off again when the file is closed.
    if (!WriteFile(file, audio, whole, &written, nullptr) || written != whole)
        return GetLastError() ? GetLastError() : ERROR_DISK_FULL;
    bytes += whole;
    return 0;
}

bool WavWriter::Close(uint64_t dataBytes, DWORD* error) {
    *error = 0;
    LARGE_INTEGER end;
    const DWORD headerBytes = static_cast<DWORD>(WavHeaderSize(form));
    end.QuadPart = static_cast<LONGLONG>(headerBytes + dataBytes);
    uint8_t pad = 0;
    DWORD written = 0;
    // More sound than was appended would give a header the bytes do not back (and a 32-bit size
    // that wraps in the plain form).
    if (dataBytes > bytes) {
        Discard();
        *error = ERROR_INVALID_PARAMETER;
        return false;
    }
    bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) != 0;
    // The pad byte takes the place of the first byte cut off, so it needs no new room when that
    // was there.
    if (ok && (dataBytes & 1)) ok = WriteFile(file, &pad, 1, &written, nullptr) && written == 1;
    if (ok) ok = SetEndOfFile(file) != 0;
    // Written for the sound kept: RF64 only when that passes 4 GiB.
    uint8_t header[WavMostHeaderBytes];
    BuildWavHeaderOf(form, pcm, dataBytes, header);
    LARGE_INTEGER start = {};
    if (ok) ok = SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != 0;
    if (ok) ok = WriteFile(file, header, headerBytes, &written, nullptr) && written == headerBytes;
    if (ok) ok = FlushFileBuffers(file) != 0;
    if (!ok) *error = GetLastError();
    if (!CloseHandle(file) && ok) {
        *error = GetLastError();
        ok = false;
    }
    file = INVALID_HANDLE_VALUE;
    if (ok &&
        !MoveFileExW(partPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *error = GetLastError();
        ok = false;
    }
    if (!ok) DeleteFileW(partPath.c_str());
    return ok;
}

void WavWriter::Discard() {
    if (file == INVALID_HANDLE_VALUE) return;
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    DeleteFileW(partPath.c_str());
}
