#include "TargetFile.h"

#include <vector>
#include "WideText.h"

// Far past anything the AVI file interface can address: the lock never meets the writer's data.
static const DWORD HoldOffsetHigh = 0x100;

std::wstring WidePath(const std::string& path) {
    return WideFromAnsi(path);
}

bool IdentityOf(const std::wstring& path, FileIdentity* identity) {
    // No access asked: only the file's information is read, whoever has it open.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!known) return false;
    identity->volume = info.dwVolumeSerialNumber;
    identity->indexHigh = info.nFileIndexHigh;
    identity->indexLow = info.nFileIndexLow;
    return true;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow;
}

std::wstring AviInterfaceName(const std::wstring& path) {
    if (AnsiForm(path, nullptr)) return path;
    const DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (n == 0) return path;
    std::vector<wchar_t> shortName(n);
    const DWORD got = GetShortPathNameW(path.c_str(), shortName.data(), n);
    if (got == 0 || got >= n) return path;
    const std::wstring result(shortName.data(), got);
    return AnsiForm(result, nullptr) ? result : path;
}

std::wstring TemporaryPathFor(const std::wstring& target) {
    return target + L".part";
}

DWORD TargetHold::Take(const std::wstring& path) {
    Release();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    OVERLAPPED at = {};
    at.OffsetHigh = HoldOffsetHigh;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        return error == ERROR_IO_PENDING ? ERROR_LOCK_VIOLATION : error;
    }
    // What an earlier run left is replaced.
    if (!SetEndOfFile(file)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        return error;
    }
    handle = file;
    return 0;
}

void TargetHold::Release() {
    if (handle == INVALID_HANDLE_VALUE) return;
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

DWORD MoveIntoPlace(const std::wstring& from, const std::wstring& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    return GetLastError();
}
