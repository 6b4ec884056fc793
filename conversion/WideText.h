// Texts between the encodings the conversion meets: UTF-8 (LumerinConvert's texts and names), the
// ANSI code page (what the Bink library and the player's dialog take) and the UTF-16 of the wide
// Win32 functions.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

inline std::wstring WideFromUtf8(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

inline std::string Utf8FromWide(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string utf8(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], n, nullptr,
                            nullptr);
    return utf8;
}

// A text in the ANSI code page, widened.
inline std::wstring WideFromAnsi(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int count = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (count <= 0) return std::wstring();
    std::vector<wchar_t> wide(static_cast<size_t>(count));
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), count);
    return std::wstring(wide.data());
}

// text in the ANSI code page (into *ansi when given); false when some character has no form
// there, best-fit stand-ins not counting as one.
inline bool AnsiForm(const std::wstring& text, std::string* ansi) {
    // Under a UTF-8 code page every text has a form, and the flags below are not allowed.
    const bool utf8 = GetACP() == CP_UTF8;
    BOOL usedDefault = FALSE;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL* used = utf8 ? nullptr : &usedDefault;
    const int n = WideCharToMultiByte(CP_ACP, flags, text.c_str(), -1, nullptr, 0, nullptr, used);
    if (n <= 0 || usedDefault) return false;
    if (!ansi) return true;
    std::vector<char> out(n);
    WideCharToMultiByte(CP_ACP, flags, text.c_str(), -1, out.data(), n, nullptr, used);
    if (usedDefault) return false;
    *ansi = out.data();
    return true;
}
