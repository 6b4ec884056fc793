// A CF_HDROP file list in movable global memory, as a drag source hands it out: a DROPFILES
// header, the ANSI names each ending in NUL, and one more NUL. Null when it cannot be allocated.
#pragma once

#include <windows.h>
#include <shlobj.h>
#include <string.h>

#include <string>
#include <vector>

inline HGLOBAL MakeDropFileList(const std::vector<std::string>& files) {
    size_t bytes = sizeof(DROPFILES) + 1;
    for (const std::string& f : files)
        bytes += f.size() + 1;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!memory) return nullptr;
    DROPFILES* list = (DROPFILES*)GlobalLock(memory);
    list->pFiles = sizeof(DROPFILES);
    char* at = (char*)list + sizeof(DROPFILES);
    for (const std::string& f : files) {
        memcpy(at, f.c_str(), f.size() + 1);
        at += f.size() + 1;
    }
    GlobalUnlock(memory);
    return memory;
}
