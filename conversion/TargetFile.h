// The files behind a conversion's output: which file a path names (by identity, not by its
// text), the temporary file written beside the target, the hold that keeps a second conversion
// out of it, and the move that gives the finished file the target's name.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <string>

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
// short (8.3) name when the path has no form in the ANSI code page and the short name has one
// (Wine's interface reaches files through ANSI names whatever it is given).
std::wstring AviInterfaceName(const std::wstring& path);

// The temporary name of a target: beside it, recognisably unfinished.
std::wstring TemporaryPathFor(const std::wstring& target);

// The temporary file held for one conversion: opened for reading and writing (shared with the
// writer's own handle) and locked against every other conversion of the same target.
class TargetHold {
  public:
    TargetHold() : handle(INVALID_HANDLE_VALUE) {}
    ~TargetHold() { Release(); }
    // Creates the file, or takes over and empties one left by an earlier run. 0, or the
    // system's error; ERROR_LOCK_VIOLATION when another conversion holds the file.
    DWORD Take(const std::wstring& path);
    HANDLE Handle() const { return handle; }
    void Release();

  private:
    HANDLE handle;
    TargetHold(const TargetHold&);
    TargetHold& operator=(const TargetHold&);
};

// Gives from the name to, replacing a file of that name; 0 or the system's error.
DWORD MoveIntoPlace(const std::wstring& from, const std::wstring& to);
