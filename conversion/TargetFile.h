// The files behind a conversion's output: which file a path names (by identity, not by its
// text), the temporary file written beside the target, the hold that keeps a second conversion
// out of it, and the move that gives the finished file the target's name.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <string>
#include "TemporaryName.h"

// A path in the ANSI code page, widened.
std::wstring WidePath(const std::string& path);

struct FileIdentity {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
};

// The identity of the file a path names, links and other spellings followed; false when no file
// of that name can be opened.
bool IdentityOf(const std::wstring& path, FileIdentity* identity);
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// The name by which the AVI file interface is given an existing file: the path itself, or its
// short (8.3) name when the path has no form in the ANSI code page or is MAX_PATH long or longer,
// and the short name has neither fault (Wine's interface reaches files through ANSI names of at
// most MAX_PATH characters whatever it is given).
std::wstring AviInterfaceName(const std::wstring& path);

// The temporary file held for one conversion: opened for reading and writing (shared with the
// writer's own handle) and locked against every other conversion of the same target. The same
// hold keeps an image sequence or a WAV file of a name to one conversion (SequenceHoldPath).
class TargetHold {
  public:
    // What becomes of the file when it is released: an AVI's temporary file stays, for its move
    // into place; a hidden file that is a hold and nothing else goes, also when the process dies.
    enum Ending { Stays, GoneWhenReleased };

    TargetHold() : handle(INVALID_HANDLE_VALUE) {}
    ~TargetHold() { Release(); }
    // Creates the file anew (CREATE_NEW). A file of the name left by an earlier run is removed
    // first, unless a running conversion holds it (ERROR_LOCK_VIOLATION) or it is a link (a
    // link is never removed, so nothing is destroyed through it: ERROR_FILE_EXISTS). 0, or the
    // system's error.
    DWORD Take(const std::wstring& path, Ending ending = Stays);
    HANDLE Handle() const { return handle; }
    void Release();

  private:
    HANDLE handle;
    TargetHold(const TargetHold&);
    TargetHold& operator=(const TargetHold&);
};

// Removes a file an earlier run left under a temporary name: 0 when it is gone (or was never
// there), ERROR_LOCK_VIOLATION when a running conversion holds it, ERROR_FILE_EXISTS when the
// name is a link (left alone: removing it would remove the file it leads to), or the system's error.
DWORD RemoveLeftover(const std::wstring& path);

// Gives from the name to, replacing a file of that name; 0 or the system's error.
DWORD MoveIntoPlace(const std::wstring& from, const std::wstring& to);
