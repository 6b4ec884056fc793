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
    if (AnsiForm(path, nullptr) && path.size() < MAX_PATH) return path;
    const DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (n == 0) return path;
    std::vector<wchar_t> shortName(n);
    const DWORD got = GetShortPathNameW(path.c_str(), shortName.data(), n);
    if (got == 0 || got >= n) return path;
    const std::wstring result(shortName.data(), got);
    return AnsiForm(result, nullptr) && result.size() < MAX_PATH ? result : path;
}

// The hold's lock on an open file; 0, or ERROR_LOCK_VIOLATION when another handle has it.
static DWORD LockHold(HANDLE file) {
    OVERLAPPED at = {};
    at.OffsetHigh = HoldOffsetHigh;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return 0;
    const DWORD error = GetLastError();
    return error == ERROR_IO_PENDING ? ERROR_LOCK_VIOLATION : error;
}

// The last name of a path, after its last '\' or '/'.
static std::wstring LastName(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// The file opened is the one the name leads to; when its own name is another, the name is a
// link, and removing it would remove (under Wine) the file it leads to.
DWORD RemoveLeftover(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    // Looked up: the systems before Vista have no such call, and no links either.
    typedef DWORD(WINAPI * FinalPathCall)(HANDLE, LPWSTR, DWORD, DWORD);
    const FinalPathCall finalPath = reinterpret_cast<FinalPathCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
    wchar_t name[1024];
    const DWORD length = finalPath ? finalPath(file, name, sizeof name / sizeof name[0], 0) : 0;
    const bool itself = !finalPath || (length > 0 && length < sizeof name / sizeof name[0] &&
                                       lstrcmpiW(LastName(name).c_str(), LastName(path).c_str()) == 0);
    DWORD error = itself ? LockHold(file) : ERROR_FILE_EXISTS;
    CloseHandle(file);
    if (!error && !DeleteFileW(path.c_str())) error = GetLastError();
    return error;
}

DWORD TargetHold::Take(const std::wstring& path, Ending ending) {
    Release();
    const DWORD flags = ending == GoneWhenReleased ? FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE
                                                   : FILE_ATTRIBUTE_NORMAL;
    for (int attempt = 0;; attempt++) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  flags, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            const DWORD error = LockHold(file);
            if (error) {
                CloseHandle(file);
                return error;
            }
            handle = file;
            return 0;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
        // Made again between the removal and the creation: another conversion has it now.
        if (attempt > 0) return ERROR_LOCK_VIOLATION;
        error = RemoveLeftover(path);
        if (error) return error;
    }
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
