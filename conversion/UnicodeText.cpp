/*
 * Converts text between UTF-16 and UTF-8 one character at a time, without calling the system. Each
 * direction decodes a code point, puts U+FFFD in place of anything malformed and encodes the
 * result, so bad input never stops a conversion and an empty text gives an empty one.
 */
#include "UnicodeText.h"

#include <stdint.h>

static const uint32_t Replacement = 0xFFFD;

// Does no checking of its own: Utf8FromUtf16 has already replaced lone surrogates, and a joined
// pair cannot pass U+10FFFF.
static void PutUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Utf8FromUtf16(const std::wstring& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        const uint32_t unit = static_cast<uint16_t>(text[i]);
        uint32_t c = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
            static_cast<uint16_t>(text[i + 1]) >= 0xDC00 && static_cast<uint16_t>(text[i + 1]) <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
            // extra step of i skips the low half, which would otherwise be read again as a lone
            // surrogate.
            c = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<uint16_t>(text[i + 1]) - 0xDC00);
            i++;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            c = Replacement;
        }
        PutUtf8(out, c);
    }
    return out;
}

std::wstring Utf16FromUtf8(const std::string& text) {
    std::wstring out;
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t lead = static_cast<uint8_t>(text[i]);
        // Length 0 marks a byte that can start no character: a continuation byte, C0 or C1
        // (overlong forms only), or one above F4.
        const size_t length = lead < 0x80                    ? 1
                              : lead >= 0xC2 && lead <= 0xDF ? 2
                              : lead >= 0xE0 && lead <= 0xEF ? 3
                              : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                             : 0;
        uint32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        size_t got = 1;
        // Stops at the first byte that is no continuation, so that byte is left to be read as a
        // lead.
        while (length > 1 && got < length && i + got < text.size() &&
               (static_cast<uint8_t>(text[i + got]) & 0xC0) == 0x80) {
            c = (c << 6) | (static_cast<uint8_t>(text[i + got]) & 0x3F);
            got++;
        }
        // Overlong forms, surrogates and values past U+10FFFF are no characters.
        const bool whole = length != 0 && got == length &&
                           !(length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) &&
                           !(length == 4 && (c < 0x10000 || c > 0x10FFFF));
        if (!whole) c = Replacement;
        if (c >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
        // got is at least 1, so the loop always advances. E2 82 41 gives one U+FFFD for the first
        // two bytes, then "A".
        i += got;
    }
    return out;
}
