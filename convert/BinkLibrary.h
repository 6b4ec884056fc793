// LumerinConvert loads binkw32.dll when it first needs it, so that it starts, and answers --help,
// --version and --codecs, without the library. BinkLibrary.cpp defines the calls of BinkApi.h
// for the converter, each through the entry point of that name in the loaded library.
#pragma once

#include <string>

// Loads the library (once) and finds its fifteen entry points. False with a message that says
// where it was looked for, or what is wrong with the library found.
bool LoadBinkLibrary(std::string* message);

// Whether LoadBinkLibrary would find the library and its entry points, without loading it: a -j
// batch's parent only hands sources to workers, and the library would bring most of Windows'
// user interface DLLs into it (through winmm) before the first worker could start.
bool FindBinkLibrary(std::string* message);
