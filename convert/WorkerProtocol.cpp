/*
 * Turns worker messages into single text lines and back, and cuts a byte stream into such lines. A
 * reader feeds what arrives to LineSplitter, takes lines out with Next until it returns false, and
 * hands each to DecodeWorkerMessage. Names are escaped on the way out so that a line end or tab
 * inside one cannot pass for a separator, and the decoder relies on this when it refuses stray
 * ones. It fills a local message and copies it out last, so a refused line leaves the caller's
 * message unchanged.
 */
#include "WorkerProtocol.h"

#include <stdio.h>

namespace {

// A whole decimal number of at most limit, the entire text.
bool ParseWhole(const std::string& text, uint64_t limit, uint64_t* value) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + uint64_t(c - '0');
        // Checked after each digit, so n never exceeds limit before the next multiplication; with
        // the largest limit used here, UINT32_MAX, n * 10 + 9 stays far inside 64 bits.
        if (n > limit) return false;
    }
    *value = n;
    return true;
}

std::string Escaped(const std::string& name) {
    std::string out;
    // Unsigned, because a UTF-8 byte such as 0xC3 would be negative as a signed char, fall below
    // 0x20 and be escaped.
    for (unsigned char c : name) {
        if (c < 0x20 || c == '%') {
            char escaped[4];
            snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A name as Escaped wrote it; false for an empty one or a broken %XX.
bool Unescaped(const std::string& name, std::string* out) {
    out->clear();
    for (size_t i = 0; i < name.size(); i++) {
        if (name[i] != '%') {
            *out += name[i];
            continue;
        }
        // Both digits must exist: for "a%4", i is 1 and i + 2 is 3, not below the size 3, so the
        // name is refused. The low digit is read only once high is valid, which covers its bounds
        // too.
        const int high = i + 2 < name.size() ? HexDigit(name[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(name[i + 2]) : -1;
        if (low < 0) return false;
        *out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return !out->empty();
}

} // namespace

std::string EncodeWorkerMessage(const WorkerMessage& m) {
    switch (m.kind) {
    case WorkerMessage::Kind::Convert: {
        std::string line = "convert " + std::to_string(m.index) + " " + Escaped(m.source);
        // An empty takenBy leaves the tab out as well, since the decoder refuses a tab with
        // nothing after it.
        if (!m.takenBy.empty()) line += "\t" + Escaped(m.takenBy);
        return line + "\n";
    }
    case WorkerMessage::Kind::Claimed:
        return "claimed\n";
    case WorkerMessage::Kind::Progress:
        return "progress " + std::to_string(m.done) + " " + std::to_string(m.total) + "\n";
    case WorkerMessage::Kind::Skipped:
        return "skipped\n";
    case WorkerMessage::Kind::Ended:
        return "ended " + std::to_string(m.code) + "\n";
    }
    return "\n";
}

bool DecodeWorkerMessage(const std::string& text, WorkerMessage* message) {
    std::string line = text;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_of("\r\n") != std::string::npos) return false;
    // Only a convert line has a tab: between its two names.
    const size_t tab = line.find('\t');
    if (tab != std::string::npos &&
        (line.compare(0, 8, "convert ") != 0 || line.find('\t', tab + 1) != std::string::npos))
        return false;
    WorkerMessage m;
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    uint64_t a = 0, b = 0;
    if (word == "skipped" && space == std::string::npos) {
        m.kind = WorkerMessage::Kind::Skipped;
    } else if (word == "claimed" && space == std::string::npos) {
        m.kind = WorkerMessage::Kind::Claimed;
    } else if (word == "ended" && space != std::string::npos) {
        m.kind = WorkerMessage::Kind::Ended;
        const bool negative = !rest.empty() && rest[0] == '-';
        // The sign is taken off first, so "-5" parses as 5 and is negated below, while "--5" still
        // fails on its second minus. The limit keeps a within int, so the negation cannot
        // overflow.
        if (!ParseWhole(negative ? rest.substr(1) : rest, 0x7FFFFFFF, &a)) return false;
        m.code = negative ? -int(a) : int(a);
    } else if (word == "progress" && space != std::string::npos) {
        m.kind = WorkerMessage::Kind::Progress;
        const size_t second = rest.find(' ');
        if (second == std::string::npos || !ParseWhole(rest.substr(0, second), UINT32_MAX, &a) ||
            !ParseWhole(rest.substr(second + 1), UINT32_MAX, &b))
            return false;
        m.done = uint32_t(a);
        m.total = uint32_t(b);
    } else if (word == "convert" && space != std::string::npos) {
        m.kind = WorkerMessage::Kind::Convert;
        const size_t second = rest.find(' ');
        if (second == std::string::npos || !ParseWhole(rest.substr(0, second), UINT32_MAX, &a)) return false;
        m.index = uint32_t(a);
        // Everything after the second space, so spaces inside names need no escape.
        const std::string names = rest.substr(second + 1);
        const size_t split = names.find('\t');
        if (!Unescaped(names.substr(0, split), &m.source)) return false;
        if (split != std::string::npos && !Unescaped(names.substr(split + 1), &m.takenBy)) return false;
    } else {
        return false;
    }
    *message = m;
    return true;
}

bool LineSplitter::Next(std::string* line) {
    const size_t end = pending.find('\n');
    if (end == std::string::npos) return false;
    *line = pending.substr(0, end + 1);
    // An unfinished line stays in pending until a later Add completes it.
    pending.erase(0, end + 1);
    return true;
}
