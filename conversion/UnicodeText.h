// UTF-16 names (those of the wide Win32 functions, one code unit a wchar_t) in UTF-8 and back, as
// the system converts them: a lone surrogate or a malformed byte becomes U+FFFD. Builds on any
// system.
#pragma once

#include <string>

std::string Utf8FromUtf16(const std::wstring& text);
std::wstring Utf16FromUtf8(const std::string& text);
