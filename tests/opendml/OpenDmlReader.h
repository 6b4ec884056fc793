// A reader of AVI 2.0 files for the tests, written apart from the program's own check: it walks
// the RIFF chunks, follows each stream's super index to its standard indexes and through them to
// the chunks' data, and reads idx1 as an AVI 1.0 reader does.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>
#include <map>
#include <string>
#include <vector>

namespace opendml_test {

typedef std::vector<uint8_t> Bytes;

inline uint32_t Get(const Bytes& b, uint64_t at) {
    return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) |
           (static_cast<uint32_t>(b.at(at + 3)) << 24);
}
inline uint64_t Get64(const Bytes& b, uint64_t at) {
    return Get(b, at) | (static_cast<uint64_t>(Get(b, at + 4)) << 32);
}
inline std::string Code(const Bytes& b, uint64_t at) {
    return std::string(reinterpret_cast<const char*>(&b.at(at)), 4);
}

// What a reader of the file's own gets.
struct Read {
    std::vector<std::string> riffs; // the RIFF types in order
    uint64_t largestRiff = 0;
    uint32_t dmlhFrames = 0, avihFrames = 0;
    std::vector<uint32_t> lengths;            // strh dwLength a stream
    std::map<int, std::vector<Bytes>> chunks; // through the super and standard indexes
    std::map<int, std::vector<bool>> keys;
    std::vector<std::string> legacy; // ids through idx1
    std::vector<bool> legacyKeys;    // of its video entries
};

// Walks the RIFF chunks, then follows each stream's super index to its standard indexes and
// through them to the chunks' data, and idx1 as an AVI 1.0 reader does.
inline Read ReadFile(const Bytes& f) {
    Read r;
    uint64_t at = 0;
    uint64_t hdrl = 0, hdrlEnd = 0, movi0 = 0;
    while (at + 12 <= f.size()) {
        EXPECT_EQ("RIFF", Code(f, at));
        const uint32_t size = Get(f, at + 4);
        r.riffs.push_back(Code(f, at + 8));
        if (8 + size > r.largestRiff) r.largestRiff = 8 + size;
        if (r.riffs.size() == 1) {
            for (uint64_t c = at + 12; c < at + 8 + size;) {
                const uint32_t n = Get(f, c + 4);
                if (Code(f, c) == "LIST" && Code(f, c + 8) == "hdrl") hdrl = c + 12, hdrlEnd = c + 8 + n;
                if (Code(f, c) == "LIST" && Code(f, c + 8) == "movi") movi0 = c;
                if (Code(f, c) == "idx1") {
                    for (uint64_t e = c + 8; e < c + 8 + n; e += 16) {
                        const std::string id = Code(f, e);
                        r.legacy.push_back(id);
                        EXPECT_EQ(id, Code(f, movi0 + 8 + Get(f, e + 8)));
                        EXPECT_EQ(Get(f, e + 12), Get(f, movi0 + 8 + Get(f, e + 8) + 4));
                        if (id[2] == 'd') r.legacyKeys.push_back((Get(f, e + 4) & 0x10) != 0);
                    }
                }
                c += 8 + n + (n & 1);
            }
        }
        at += 8 + size + (size & 1);
    }
    EXPECT_EQ(f.size(), at);
    // The headers: avih, strl lists in order, odml.
    int stream = 0;
    for (uint64_t c = hdrl; c < hdrlEnd;) {
        const uint32_t n = Get(f, c + 4);
        if (Code(f, c) == "avih") r.avihFrames = Get(f, c + 8 + 16);
        if (Code(f, c) == "LIST" && Code(f, c + 8) == "odml") r.dmlhFrames = Get(f, c + 20);
        if (Code(f, c) == "LIST" && Code(f, c + 8) == "strl") {
            for (uint64_t s = c + 12; s < c + 8 + n;) {
                const uint32_t m = Get(f, s + 4);
                if (Code(f, s) == "strh") r.lengths.push_back(Get(f, s + 8 + 32));
                if (Code(f, s) == "indx") {
                    const uint32_t inUse = Get(f, s + 12);
                    for (uint32_t i = 0; i < inUse; i++) {
                        const uint64_t ix = Get64(f, s + 32 + 16 * i);
                        EXPECT_EQ(std::string("ix0") + char('0' + stream), Code(f, ix));
                        EXPECT_EQ(Get(f, s + 32 + 16 * i + 8), 8 + Get(f, ix + 4));
                        const uint32_t entries = Get(f, ix + 12);
                        const uint64_t base = Get64(f, ix + 20);
                        for (uint32_t e = 0; e < entries; e++) {
                            const uint64_t data = base + Get(f, ix + 32 + 8 * e);
                            const uint32_t size = Get(f, ix + 36 + 8 * e) & 0x7FFFFFFF;
                            EXPECT_EQ(size, Get(f, data - 4));
                            r.chunks[stream].push_back(Bytes(f.begin() + data, f.begin() + data + size));
                            r.keys[stream].push_back((Get(f, ix + 36 + 8 * e) & 0x80000000u) == 0);
                        }
                    }
                }
                s += 8 + m + (m & 1);
            }
            stream++;
        }
        c += 8 + n + (n & 1);
    }
    return r;
}

} // namespace opendml_test
