// LumerinConvert's files and folders, named in UTF-8 and reached through the wide functions.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <string>
#include <vector>

// The full form of path (relative to the current folder); path itself when it has none.
std::string FullPath(const std::string& path);
DWORD Attributes(const std::string& path);
bool FileSize(const std::string& path, uint64_t* size);
// Makes folder and the folders above it that are missing; false with the system's error, or
// ERROR_ALREADY_EXISTS when a file of that name is in the way.
bool MakeFolder(const std::string& folder, DWORD* error);
// "cannot make the folder: ..." for MakeFolder's error.
std::string FolderFailureText(DWORD error);

// Every source with its wildcards expanded, in name order within a pattern; a pattern that
// matches nothing stays as typed.
std::vector<std::string> ExpandWildcards(const std::vector<std::string>& typed);
// The sources with their wildcards expanded; one file named twice ("*.bik intro.bik") once.
std::vector<std::string> UniqueSources(const std::vector<std::string>& given);
// What tells two names of one file apart from two files: its identity; the full path where the
// file cannot be opened.
std::string FileKey(const std::string& path);

// The name by which the Bink library, which takes ANSI names, can open source: its ANSI form,
// else the ANSI form of its short (8.3) name. False when there is neither.
bool BinkNameFor(const std::string& source, std::string* ansi);
