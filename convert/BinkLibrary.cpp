/*
 * Binds binkw32.dll at run time instead of at link time. One macro list yields, for each entry
 * point, a static pointer, an extern "C" function that forwards its arguments through that
 * pointer, and the lookup that fills it. LoadBinkLibrary keeps the module and the pointers for
 * later calls; FindBinkLibrary runs the same lookup on a mere mapping, then clears the pointers
 * and frees it. Both write the same static pointers, so the forwarding functions depend on the
 * last of these calls having left them filled.
 */
#include "BinkLibrary.h"

#include <windows.h>
#include "WideText.h"
#include "BinkApi.h"

// Each entry point under the library's decorated stdcall name.
#define BINK_ENTRY_POINTS(X)                                                                                 \
    X(BinkOpen, "_BinkOpen@8", HBINK, (const char* path, uint32_t flags), (path, flags))                     \
    X(BinkClose, "_BinkClose@4", void, (HBINK movie), (movie))                                               \
    X(BinkDoFrame, "_BinkDoFrame@4", int32_t, (HBINK movie), (movie))                                        \
    X(BinkNextFrame, "_BinkNextFrame@4", void, (HBINK movie), (movie))                                       \
    X(BinkWait, "_BinkWait@4", int32_t, (HBINK movie), (movie))                                              \
    X(BinkCopyToBuffer, "_BinkCopyToBuffer@28", int32_t,                                                     \
      (HBINK movie, void* dest, int32_t pitch, uint32_t height, uint32_t x, uint32_t y, uint32_t type),      \
      (movie, dest, pitch, height, x, y, type))                                                              \
    X(BinkPause, "_BinkPause@8", int32_t, (HBINK movie, int32_t pause), (movie, pause))                      \
    X(BinkGoto, "_BinkGoto@12", void, (HBINK movie, uint32_t frame, int32_t flags), (movie, frame, flags))   \
    X(BinkDDSurfaceType, "_BinkDDSurfaceType@4", int32_t, (void* surface), (surface))                        \
    X(BinkSetSoundSystem, "_BinkSetSoundSystem@8", int32_t, (BinkSoundOpener opener, uint32_t param),        \
      (opener, param))                                                                                       \
    X(BinkOpenWaveOut, "_BinkOpenWaveOut@4", BinkSoundOpener, (uint32_t param), (param))                     \
    X(BinkSetSoundTrack, "_BinkSetSoundTrack@8", void, (uint32_t count, uint32_t * ids), (count, ids))       \
    X(BinkOpenTrack, "_BinkOpenTrack@8", HBINKTRACK, (HBINK movie, uint32_t index), (movie, index))          \
    X(BinkGetTrackData, "_BinkGetTrackData@8", uint32_t, (HBINKTRACK track, void* dest), (track, dest))      \
    X(BinkCloseTrack, "_BinkCloseTrack@4", void, (HBINKTRACK track), (track))

// Being static, the pointers start as null. Their types come from the list's result and
// parameters, and FIND_ENTRY casts to decltype of the pointer, so a signature is changed in the
// list alone.
#define DECLARE_POINTER(name, exported, result, params, args) static result(BINKAPI* name##Entry) params;
BINK_ENTRY_POINTS(DECLARE_POINTER)

// Called only after LoadBinkLibrary succeeded.
#define DEFINE_CALL(name, exported, result, params, args)                                                    \
    extern "C" result BINKAPI name params {                                                                  \
        return name##Entry args;                                                                             \
    }
BINK_ENTRY_POINTS(DEFINE_CALL)

static const char LibraryName[] = "binkw32.dll";

// A null module stands for the running program. GetModuleFileNameW returns the buffer's size when
// the path was cut, so a result of 520 (MAX_PATH * 2) counts as a failure like 0 does, and both
// give an empty string rather than half a path.
static std::string ModulePath(HMODULE module) {
    WCHAR path[MAX_PATH * 2] = L"";
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH * 2);
    return n > 0 && n < MAX_PATH * 2 ? Utf8FromWide(std::wstring(path, n)) : std::string();
}

static std::string ThisProgramsFolder() {
    const std::string path = ModulePath(nullptr);
    const size_t slash = path.find_last_of("\\/");
    // Without a separator, which includes the empty path of a failed ModulePath, a phrase takes
    // the folder's place so that the message still reads as a sentence.
    return slash == std::string::npos ? "the program's folder" : path.substr(0, slash);
}

// Finds binkw32.dll as LoadLibraryW does and its entry points; with resolve false the library is
// only mapped (its own DLLs neither loaded nor started) and freed again.
static HMODULE OpenBinkLibrary(bool resolve, std::string* message) {
    // No loader dialog for a library that is missing or broken: the program reports it itself.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE loaded = LoadLibraryExW(L"binkw32.dll", nullptr, resolve ? 0 : DONT_RESOLVE_DLL_REFERENCES);
    // Read before SetErrorMode and anything else that calls the system, since a later call may
    // replace the thread's last error.
    const DWORD error = GetLastError();
    // The error mode belongs to the whole process, so it is put back on success and on failure
    // alike.
    SetErrorMode(oldMode);
    if (!loaded) {
        if (error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            *message = std::string(LibraryName) + " was not found beside LumerinConvert.exe (" +
                       ThisProgramsFolder() +
                       "), in the system folders, the current folder or the folders of PATH; it comes "
                       "with the game: copy it from the game's folder beside LumerinConvert.exe";
        else
            *message = std::string(LibraryName) + " cannot be loaded (system error " + std::to_string(error) +
                       "; a 32-bit binkw32.dll from the game is needed)";
        return nullptr;
    }
    // The lookup goes on after a missing entry so that the message can name all of them, as in
    // "_BinkOpen@8, _BinkWait@4".
    bool complete = true;
    std::string missing;
#define FIND_ENTRY(name, exported, result, params, args)                                                     \
    name##Entry = reinterpret_cast<decltype(name##Entry)>(                                                   \
        reinterpret_cast<void (*)()>(GetProcAddress(loaded, exported)));                                     \
    if (!name##Entry) {                                                                                      \
        complete = false;                                                                                    \
        missing += std::string(missing.empty() ? "" : ", ") + exported;                                      \
    }
    // This also works on a library that is only mapped: GetProcAddress reads the export table,
    // which needs neither the library's own DLLs nor its start-up code.
    BINK_ENTRY_POINTS(FIND_ENTRY)
    if (!complete) {
        // The path has to be asked for before FreeLibrary, after which the handle no longer names
        // a module.
        const std::string path = ModulePath(loaded);
        FreeLibrary(loaded);
        *message = (path.empty() ? std::string(LibraryName) : path) +
                   " is not a Bink library LumerinConvert can use: it lacks " + missing;
        return nullptr;
    }
    return loaded;
}

// Null until a load has succeeded. A failed load leaves it null, so the next LoadBinkLibrary tries
// again; once set, it is kept and the message is left untouched.
static HMODULE library = nullptr;

bool LoadBinkLibrary(std::string* message) {
    if (!library) library = OpenBinkLibrary(true, message);
    return library != nullptr;
}

bool FindBinkLibrary(std::string* message) {
    // Needed for more than speed: going on would clear the pointers below while the loaded library
    // is in use.
    if (library) return true;
    HMODULE mapped = OpenBinkLibrary(false, message);
    if (!mapped) return false;
// The addresses found lie inside the mapping that is about to be freed, and its code was never
// prepared to run, so none of them may stay behind.
#define FORGET_ENTRY(name, exported, result, params, args) name##Entry = nullptr;
    BINK_ENTRY_POINTS(FORGET_ENTRY)
    FreeLibrary(mapped);
    return true;
}
