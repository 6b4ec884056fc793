// The process's GDI objects, for leak checks. GetGuiResources answers 0 under Wine 8, so then the
// live entries of the GDI handle table that Wine shares with the process through its PEB are
// counted (a live entry has its object pointer and its flags set; a freed one keeps only a link to
// the next free one).
#pragma once

#include <windows.h>
#include <winternl.h>
#include <stdint.h>

struct WineGdiEntry {
    uint64_t object;
    uint32_t owner;
    uint16_t unique;
    uint8_t flags;
    uint64_t userData;
};
static_assert(sizeof(WineGdiEntry) == 24, "Wine's GDI handle entry");
const size_t kGdiTableEntries = 0x10000;

inline DWORD CountGdiObjects() {
    DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (counted) return counted;
    // GdiSharedHandleTable of the 32-bit PEB.
    const WineGdiEntry* table =
        *(const WineGdiEntry**)((const char*)NtCurrentTeb()->ProcessEnvironmentBlock + 0x94);
    if (!table) return 0;
    for (size_t i = 0; i < kGdiTableEntries; i++)
        if (table[i].object && table[i].flags) counted++;
    return counted;
}
