/*
 * Turns the facts of a list of movies into text in two forms: a column-aligned table to be read by
 * eye, and a JSON array. Both draw their rate, speed and duration from the same small helpers, so
 * the two forms agree. The table passes over a movie that has an error, while the array keeps it
 * as a shorter object. Nothing is stored between calls: each text is built up in a string and
 * returned.
 */
#include "MovieInfo.h"

#include <stdio.h>
#include "ConvertLogic.h"
#include "SequenceLogic.h"

namespace {

std::string Number(uint64_t n) {
    return std::to_string(n);
}

// A decimal with up to `decimals` places, trailing zeros dropped: "29.97003", "15", "0.5".
std::string Decimal(double value, int decimals) {
    char text[64];
    snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    // Without a point the zeros belong to the number itself: "10" would shrink to "1". With one,
    // "15.000000000" loses its zeros, then the bare point.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

// Three places always, so that the numbers of a column line up on their points.
std::string Fixed(double value) {
    char text[64];
    snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string RateText(const MovieFacts& m) {
    uint32_t num = 0, den = 1;
    ReduceRate(m.rate, m.divisor, &num, &den);
    return Number(num) + "/" + Number(den);
}

// A rate or divisor of zero gives 0 instead of a division by zero.
double FramesPerSecond(const MovieFacts& m) {
    return m.rate && m.divisor ? double(m.rate) / m.divisor : 0.0;
}

double Seconds(const MovieFacts& m) {
    return double(m.frames) * m.divisor / m.rate;
}

std::string SoundText(const MovieFacts& m) {
    if (!m.sound) return "none";
    return Number(m.soundRate) + " Hz, " + Number(m.soundBits) + " bit, " +
           (m.soundChannels == 1   ? std::string("mono")
            : m.soundChannels == 2 ? std::string("stereo")
                                   : Number(m.soundChannels) + " channels");
}

// Characters of UTF-8 text: every byte but the continuation bytes.
size_t Characters(const std::string& text) {
    size_t n = 0;
    // "é" is the bytes C3 A9: C3 counts, A9 masks to 80 and does not, so it is one character.
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

} // namespace

// Works in two passes, since no line can be padded before every row's width is known.
std::string InfoTable(const std::vector<MovieFacts>& movies) {
    // Text columns stand to the left, numbers to the right.
    const char* heading[] = {"SOURCE", "SIZE", "RATE", "FRAMES/S", "FRAMES", "DURATION", "SOUND", "FILE"};
    // One entry a heading, in the same order; the rows built below must match them too, as all are
    // indexed by the same column number.
    const bool right[] = {false, false, false, true, true, true, false, true};
    const size_t columns = sizeof heading / sizeof heading[0];
    std::vector<std::vector<std::string>> rows;
    rows.push_back(std::vector<std::string>(heading, heading + columns));
    for (const MovieFacts& m : movies) {
        if (!m.error.empty()) continue;
        rows.push_back({m.source, Number(m.width) + "x" + Number(m.height), RateText(m),
                        m.rate ? Fixed(FramesPerSecond(m)) : "-", Number(m.frames),
                        m.rate ? Fixed(Seconds(m)) + " s" : "-", SoundText(m), SizeText(m.fileBytes)});
    }
    // Only the heading is there: no movie opened.
    if (rows.size() == 1) return "";
    std::vector<size_t> widths(columns, 0);
    for (const auto& row : rows)
        for (size_t c = 0; c < columns; c++)
            if (Characters(row[c]) > widths[c]) widths[c] = Characters(row[c]);
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < columns; c++) {
            // Cannot wrap below zero, as the width is the largest count found over these same
            // rows.
            const std::string pad(widths[c] - Characters(row[c]), ' ');
            if (c) line += "  ";
            line += right[c] ? pad + row[c] : row[c] + (c + 1 < columns ? pad : "");
        }
        text += line + "\n";
    }
    return text;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for negative values and escaped as
    // control characters.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string InfoJson(const std::vector<MovieFacts>& movies) {
    std::string text = "[";
    for (size_t i = 0; i < movies.size(); i++) {
        const MovieFacts& m = movies[i];
        // The comma goes before each object but the first, so none trails the last, whichever way
        // an object ends.
        text += i ? ",\n  {" : "\n  {";
        text += "\"source\": " + JsonString(m.source);
        if (!m.error.empty()) {
            text += ", \"error\": " + JsonString(m.error) + "}";
            continue;
        }
        // Reduced by the same call as in RateText, so the two numbers match the frame_rate string.
        uint32_t num = 0, den = 1;
        ReduceRate(m.rate, m.divisor, &num, &den);
        text += ", \"width\": " + Number(m.width) + ", \"height\": " + Number(m.height) +
                ", \"frame_rate\": " + JsonString(RateText(m)) + ", \"frame_rate_num\": " + Number(num) +
                ", \"frame_rate_den\": " + Number(den) + ", \"fps\": " + Decimal(FramesPerSecond(m), 9) +
                ", \"frames\": " + Number(m.frames) +
                ", \"duration\": " + (m.rate ? Decimal(Seconds(m), 6) : std::string("null")) +
                ", \"sound\": ";
        if (m.sound)
            text += "{\"rate\": " + Number(m.soundRate) + ", \"bits\": " + Number(m.soundBits) +
                    ", \"channels\": " + Number(m.soundChannels) + "}";
        else
            text += "null";
        text += ", \"file_size\": " + Number(m.fileBytes) + "}";
    }
    // An empty list gives "[]" on one line.
    return text + (movies.empty() ? "]\n" : "\n]\n");
}
