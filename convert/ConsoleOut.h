// LumerinConvert's output, for one source and for the -j batch alike: UTF-8 texts written as
// Unicode to a console and as UTF-8 bytes to a pipe or a file, and the messages built on them.
#pragma once

#include <windows.h>
#include <string>

struct OutStream {
    HANDLE handle = nullptr;
    bool console = false;
};

// The standard stream (STD_ERROR_HANDLE or STD_OUTPUT_HANDLE) as it is now.
OutStream StandardOut(DWORD which);

// The process's error and output streams, taken once at the start.
extern OutStream errOut, stdOut;

// Writes UTF-8 text; line ends become CR LF outside a console, as text files on Windows have them.
void Write(const OutStream& out, const std::string& text);
// Writes bytes whose line ends are CR LF already (what a source's process wrote) as they are;
// to a console they are shown as text.
void WriteAsIs(const OutStream& out, const std::string& bytes);

extern const char Program[];
// "LumerinConvert: NAME: REASON" to the error stream.
void Report(const std::string& name, const std::string& reason);
// What the system says of an error code, without its closing full stop.
std::string SystemReason(DWORD error);
