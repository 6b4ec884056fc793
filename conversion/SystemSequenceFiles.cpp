/*
 * Carries out the file operations that SequenceWriter and the sequence rules ask for, through
 * Win32 calls, WavWriter and the target file functions. Failure comes back as false, null, an
 * empty list or the system's error number, with 0 for success. The class has no fields, so the
 * writer's pool threads can call WriteWhole on one object at once, each with its own path. What
 * must last beyond a call (an open file, a WAV, a hold) is an object the caller owns, and
 * destroying the file or the hold closes its handle.
 */
#include "SystemSequenceFiles.h"

#include <windows.h>
#include "AviSink.h"
#include "TargetFile.h"
#include "WavWriter.h"

// SequenceWriter reports these numbers without including windows.h; a value that differed from the
// system's would stop the build here.
static_assert(SystemErrorNotEnoughMemory == ERROR_NOT_ENOUGH_MEMORY, "the system's number");
static_assert(SystemErrorWriteFault == ERROR_WRITE_FAULT, "the system's number");
static_assert(SystemErrorLockViolation == ERROR_LOCK_VIOLATION, "the system's number");
static_assert(SystemErrorInvalidParameter == ERROR_INVALID_PARAMETER, "the system's number");

// True for a folder of that name too.
bool SystemSequenceFiles::Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool SystemSequenceFiles::Remove(const std::wstring& path) {
    return DeleteFileW(path.c_str()) != 0;
}

// A search handle exists only when there was a first match, so finding one is the whole answer; it
// is closed with FindClose, not CloseHandle.
bool SystemSequenceFiles::AnyMatch(const std::wstring& pattern) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

// Gives the file's full size but at most most bytes of it: a file of 10 bytes with most 4 sets
// size to 10 and reads 4.
bool SystemSequenceFiles::ReadStart(const std::wstring& path, size_t most, std::string* bytes,
                                    uint64_t* size) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER length;
    bool ok = GetFileSizeEx(file, &length) && length.QuadPart >= 0;
    if (ok) {
        *size = static_cast<uint64_t>(length.QuadPart);
        bytes->assign(static_cast<size_t>(*size < most ? *size : most), '\0');
        DWORD got = 0;
        // An empty file, or most 0, succeeds without a read, which also keeps (*bytes)[0] off an
        // empty string. Fewer bytes than asked for is a failure.
        ok = bytes->empty() ||
             (ReadFile(file, &(*bytes)[0], static_cast<DWORD>(bytes->size()), &got, nullptr) &&
              got == bytes->size());
    }
    CloseHandle(file);
    return ok;
}

namespace {

// A file open for reading while the object lives.
class OpenFileBytes : public HandleBytes {
  public:
    explicit OpenFileBytes(HANDLE handle) : HandleBytes(handle), owned(handle) {}
    ~OpenFileBytes() override { CloseHandle(owned); }

  private:
    // The handle given to the base, kept here as well for the destructor to close.
    HANDLE owned;
};

// The WAV through WavWriter.
class SystemSound : public SequenceSound {
  public:
    uint32_t Append(const void* audio, uint32_t bytes) override { return wav.Append(audio, bytes); }
    uint64_t Bytes() const override { return wav.Bytes(); }
    bool TooLong() const override { return wav.TooLong(); }
    bool Close(uint64_t dataBytes, uint32_t* error) override {
        // DWORD is unsigned long, a different type from uint32_t, so the code goes through a local
        // instead of a cast pointer.
        DWORD code = 0;
        const bool ok = wav.Close(dataBytes, &code);
        *error = code;
        return ok;
    }
    void Discard() override { wav.Discard(); }

    WavWriter wav;
};

// A hold of a file that is the program's own and nothing else: gone when released, also when the
// process dies.
class SystemHold : public SequenceHold {
  public:
    // Its destructor closes the handle, which ends the lock and deletes the file.
    TargetHold hold;
};

} // namespace

std::unique_ptr<AviBytes> SystemSequenceFiles::Open(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::unique_ptr<AviBytes>(new OpenFileBytes(file));
}

uint32_t SystemSequenceFiles::WriteWhole(const std::wstring& path, const void* data, size_t size) {
    // CREATE_ALWAYS empties an earlier file of the name at once, and sharing 0 keeps others from
    // opening it until it is closed.
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD written = 0, error = 0;
    bool ok = WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    // A short write without an error is a full disk.
    if (!ok) error = GetLastError() ? GetLastError() : ERROR_DISK_FULL;
    // A close that fails counts as a failed write, but an error already found is not overwritten.
    if (!CloseHandle(file) && ok) {
        error = GetLastError();
        ok = false;
    }
    // Nothing partial stays under the name; error was taken before, since this call can change
    // GetLastError.
    if (!ok) DeleteFileW(path.c_str());
    return ok ? 0 : error;
}

// The list is complete before it is returned, so the caller can move or remove the files while
// going through it. A missing folder gives an empty list, which Begin meets when it clears the
// folder before making it.
std::vector<std::wstring> SystemSequenceFiles::Names(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(InFolderOf(folder, L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        // Passes over subfolders, and with them the entries "." and "..".
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

uint32_t SystemSequenceFiles::MakeFolder(const std::wstring& folder) {
    // A folder left by an earlier run is used again.
    if (CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return 0;
    return GetLastError();
}

void SystemSequenceFiles::RemoveFolder(const std::wstring& folder) {
    // Removes only an empty folder, so the files in it have to go first; otherwise it stays, and
    // the caller is not told.
    RemoveDirectoryW(folder.c_str());
}

uint32_t SystemSequenceFiles::Move(const std::wstring& from, const std::wstring& to) {
    return MoveIntoPlace(from, to);
}

std::unique_ptr<SequenceSound> SystemSequenceFiles::CreateSound(const std::wstring& path,
                                                                const PcmFormat& pcm, WavForm form,
                                                                uint32_t* error) {
    std::unique_ptr<SystemSound> sound(new SystemSound);
    *error = sound->wav.Open(path, pcm, form);
    if (*error) return nullptr;
    // The move lets the pointer to the derived class become one to SequenceSound.
    return std::move(sound);
}

std::unique_ptr<SequenceHold> SystemSequenceFiles::Hold(const std::wstring& path, uint32_t* error) {
    // The file goes with the hold, unlike an AVI's temporary file. While another conversion has
    // the name, the error is ERROR_LOCK_VIOLATION and no hold is returned.
    std::unique_ptr<SystemHold> held(new SystemHold);
    *error = held->hold.Take(path, TargetHold::GoneWhenReleased);
    if (*error) return nullptr;
    return std::move(held);
}

bool SequenceFilesExist(const SequenceTarget& target) {
    SystemSequenceFiles files;
    return SequenceFilesExist(files, target);
}

bool SequenceComplete(const SequenceTarget& target, const TargetShape& movie, uint32_t firstFrame,
                      uint32_t partFrames) {
    SystemSequenceFiles files;
    return SequenceComplete(files, target, movie, firstFrame, partFrames);
}
