// The name of the temporary file a conversion writes beside its target: one of the program's own
// ("~intro.avi.lumerin-part"), so that no other program's file (a browser's intro.avi.part) is
// ever taken for it, and short enough for the 255-character limit of a name. Builds on any system.
#pragma once

#include <stdint.h>
#include <string>

// Characters of one name in a folder (UTF-16 code units).
const size_t MaxNameLength = 255;

// The temporary name for the file name `name` (no folder). A name too long to take the prefix
// and ending whole is cut, and a mark of the whole name (case not counted, as the file system
// counts it) keeps two long names that begin alike apart.
std::wstring TemporaryNameFor(const std::wstring& name);
// The same for a whole path: the folder kept, the last name (after '\\', '/' or a drive's ':')
// replaced.
std::wstring TemporaryPathFor(const std::wstring& target);
// True when name is one TemporaryNameFor gives (for a leftover of an earlier run).
bool IsTemporaryName(const std::wstring& name);
