// UTF-8 (the texts of ConvertLogic) to and from the UTF-16 of the wide Win32 functions.
#pragma once

#include <windows.h>
#include <string>

inline std::wstring WideFromUtf8(const std::string& text) {
    // A length of 0 is an error to the conversion call, so empty text returns early.
    if (text.empty()) return std::wstring();
    // The first call measures, the second fills. The explicit length leaves out a terminator; a
    // failed measurement gives an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

inline std::string Utf8FromWide(const std::wstring& text) {
    if (text.empty()) return std::string();
    // n counts bytes and can exceed text.size(): é is one wide unit but two bytes.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string utf8(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], n, nullptr,
                            nullptr);
    return utf8;
}
