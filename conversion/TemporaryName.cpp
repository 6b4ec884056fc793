/*
 * Turns a target's file name or path into the name of the temporary file beside it, and recognises
 * such names again. TemporaryPathFor splits off the folder and hands the last name to
 * TemporaryNameFor, which wraps it whole or, when it is too long, cuts it and adds the hash
 * NameMark gives. The result depends on the name alone, so a later run arrives at the same one.
 */
#include "TemporaryName.h"

static const wchar_t Prefix[] = L"~";
static const wchar_t Ending[] = L".lumerin-part";
static const size_t PrefixLength = sizeof Prefix / sizeof Prefix[0] - 1;
static const size_t EndingLength = sizeof Ending / sizeof Ending[0] - 1;
// "~" and eight hexadecimal digits before the ending of a cut name.
static const size_t MarkLength = 9;

// Letters folded as NTFS and FAT fold the common ones: Latin and Cyrillic.
static wchar_t Folded(wchar_t c) {
    if (c >= L'a' && c <= L'z') return static_cast<wchar_t>(c - 0x20);
    if (c >= 0x430 && c <= 0x44F) return static_cast<wchar_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return static_cast<wchar_t>(c - 0x50);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<wchar_t>(c - 0x20);
    return c;
}

// FNV-1a over the folded name.
static uint32_t NameMark(const std::wstring& name) {
    uint32_t hash = 2166136261u;
    for (wchar_t c : name) {
        const uint32_t unit = static_cast<uint16_t>(Folded(c));
        hash = (hash ^ (unit & 0xFF)) * 16777619u;
        hash = (hash ^ (unit >> 8)) * 16777619u;
    }
    return hash;
}

std::wstring TemporaryNameFor(const std::wstring& name) {
    if (PrefixLength + name.size() + EndingLength <= MaxNameLength) return Prefix + name + Ending;
    // 255 - 1 - 9 - 13 leaves 232 units of the name, so a cut result is 255 units long, or 254
    // when a surrogate pair is spared.
    size_t keep = MaxNameLength - PrefixLength - MarkLength - EndingLength;
    // Never half of a surrogate pair.
    if (keep > 0 && name[keep - 1] >= 0xD800 && name[keep - 1] <= 0xDBFF) keep--;
    static const wchar_t Digits[] = L"0123456789abcdef";
    const uint32_t mark = NameMark(name);
    std::wstring result = Prefix + name.substr(0, keep) + L"~";
    for (int shift = 28; shift >= 0; shift -= 4)
        result += Digits[(mark >> shift) & 0xF];
    return result + Ending;
}

std::wstring TemporaryPathFor(const std::wstring& target) {
    const size_t cut = target.find_last_of(L"\\/:");
    // Without a separator the whole text is the name; "C:a.wav" gives "C:~a.wav.lumerin-part".
    const size_t start = cut == std::wstring::npos ? 0 : cut + 1;
    return target.substr(0, start) + TemporaryNameFor(target.substr(start));
}

bool IsTemporaryName(const std::wstring& name) {
    // The length test must come first: it keeps the subtraction below from wrapping on a short
    // name.
    return name.size() > PrefixLength + EndingLength && name.size() <= MaxNameLength &&
           name.compare(0, PrefixLength, Prefix) == 0 &&
           name.compare(name.size() - EndingLength, EndingLength, Ending) == 0;
}
