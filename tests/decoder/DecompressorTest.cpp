/*
 * Checks the frame decoder against hand-built payloads, damaged input and random streams, with a
 * plain reference loop as the second opinion. A payload is a run of groups: a 32-bit little-endian
 * flag word, then 32 items taken from the lowest bit up, where a set bit means a literal byte and
 * a clear bit a two-byte copy token. The token holds length - 3 in its top 5 bits and an offset in
 * the low 11. In mode 1 a copy reads the frame's own output from position - 2081 + offset; in the
 * other modes tried it reads the previous frame from position - 1024 + offset.
 */
#include "FrameDecompressor.h"
#include "JamWriter.h"
#include "ReferenceDecompress.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// After an error the output keeps its full size and fill, so it is meaningful only when result is
// not negative.
struct Decoded {
    int64_t result;
    Bytes output; // the bytes produced (result of them), when result >= 0
};

// An outputSize of 0 selects the normal room, the decoded size plus the overrun that a last copy
// may need. A negative decoded size counts as 0 here but is passed on unchanged.
Decoded Decode(const Bytes& input, int32_t decodedSize, unsigned refMode, const Bytes& previous,
               size_t outputSize = 0) {
    if (outputSize == 0) outputSize = size_t(decodedSize > 0 ? decodedSize : 0) + JamCopyOverrun;
    // The fill makes a byte that the decoder counted but did not write stand out in a comparison.
    Bytes output(outputSize, 0xEE);
    int64_t r = decompressFrame(input.data(), input.size(), output.data(), output.size(), decodedSize,
                                refMode, previous.data(), previous.size());
    if (r >= 0) output.resize(size_t(r));
    return {r, output};
}

Bytes Hex(std::initializer_list<int> bytes) {
    Bytes b;
    for (int v : bytes)
        b.push_back(uint8_t(v));
    return b;
}

// Values wrap at 256, so an odd step repeats only after 256 bytes and a copy from a slightly wrong
// place is noticed.
Bytes Ramp(size_t n, unsigned start, unsigned step) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(start + i * step);
    return b;
}

struct ExactCase {
    const char* name;
    unsigned refMode;
    int32_t decodedSize;
    Bytes previous;
    Bytes input; // exactly the bytes the frame takes
    Bytes produced;
};

// Every byte of the input is needed and nothing behind it is read: one byte less fails, any tail
// changes nothing.
TEST(DecompressFrame, DecodesKnownPayloadsTakingExactlyTheirBytes) {
    Bytes literals32 = Ramp(32, 0x40, 1);
    Bytes selfInput = Hex({0xFF, 0xFF, 0xFF, 0xFF});
    selfInput.insert(selfInput.end(), literals32.begin(), literals32.end());
    // The second group has flags 3, so two literals and then token 0x1FFF: length 3 + 3 = 6,
    // offset 2047. At position 34 the source is 34 - 2081 + 2047 = 0, which is why the output ends
    // with the first six literals.
    Bytes tail = Hex({0x03, 0x00, 0x00, 0x00, 0x60, 0x61, 0xFF, 0x1F});
    selfInput.insert(selfInput.end(), tail.begin(), tail.end());
    Bytes selfOut = literals32;
    selfOut.push_back(0x60);
    selfOut.push_back(0x61);
    selfOut.insert(selfOut.end(), literals32.begin(), literals32.begin() + 6);

    // Bit 31 is clear, so the group is 31 literals followed by one copy.
    Bytes lastItemInput = Hex({0xFF, 0xFF, 0xFF, 0x7F});
    lastItemInput.insert(lastItemInput.end(), literals32.begin(), literals32.begin() + 31);
    lastItemInput.push_back(0x05);
    lastItemInput.push_back(0x04); // length 3, the same position
    Bytes lastItemOut(literals32.begin(), literals32.begin() + 31);
    Bytes prevRamp = Ramp(64, 0x80, 1);
    // Token 0x0405 has length 3 and offset 1029, so at position 31 the source is 31 - 1024 + 1029
    // = 36 and previous bytes 36 to 38 are expected.
    lastItemOut.insert(lastItemOut.end(), prevRamp.begin() + 36, prevRamp.begin() + 39);

    Bytes fullGroup = Hex({0xFF, 0xFF, 0xFF, 0xFF});
    fullGroup.insert(fullGroup.end(), literals32.begin(), literals32.end());

    // In the third case token 0xFC00 means length 34 at offset 1024, the same position. The frame
    // wants 2 bytes, yet all 34 are produced and the result reports 34, not the decoded size.
    const ExactCase cases[] = {
        {"literal then same-position copy", 0, 4, Hex({0x10, 0x11, 0x12, 0x13}),
         Hex({0x01, 0x00, 0x00, 0x00, 0x41, 0x00, 0x04}), Hex({0x41, 0x11, 0x12, 0x13})},
        {"self copy 34 back after a full literal group", 1, 40, {}, selfInput, selfOut},
        {"final copy runs past decodedSize", 0, 2, Ramp(34, 0x90, 1), Hex({0, 0, 0, 0, 0x00, 0xFC}),
         Ramp(34, 0x90, 1)},
        {"32nd item completes the frame, no next flag word", 1, 32, {}, fullGroup, literals32},
        {"32nd item is a copy that completes the frame", 0, 34, prevRamp, lastItemInput, lastItemOut},
    };
    for (const ExactCase& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = Decode(c.input, c.decodedSize, c.refMode, c.previous);
        ASSERT_EQ(d.result, int64_t(c.produced.size()));
        EXPECT_EQ(d.output, c.produced);

        Bytes shorter(c.input.begin(), c.input.end() - 1);
        EXPECT_EQ(Decode(shorter, c.decodedSize, c.refMode, c.previous).result, JamDecodeInputEnds);
        Bytes longer = c.input;
        longer.insert(longer.end(), 200, 0x00);
        EXPECT_EQ(Decode(longer, c.decodedSize, c.refMode, c.previous).output, c.produced);
    }
}

struct ReachCase {
    const char* name;
    unsigned refMode;
    size_t literalsBefore;
    unsigned length, offset;
    size_t from; // index of the first source byte in its buffer
};

// The rows sit on the window's edges. The nearest self copy starts 34 back, which is also the
// longest length, so a self copy cannot overlap the bytes it writes. Copies from the previous
// frame can end on its last byte: 3966 + 34 = 4000.
TEST(DecompressFrame, CopiesReachTheirWholeWindowInBothModes) {
    const ReachCase cases[] = {
        {"self offset 0 reaches 2081 back", 1, 2081, 34, 0, 0},
        {"self offset 2047 reaches 34 back", 1, 2081, 3, 2047, 2047},
        {"self offset 2047 at the earliest position", 1, 34, 34, 2047, 0},
        {"previous offset 0 reaches 1024 before", 0, 1024, 34, 0, 0},
        {"previous offset 2047 reaches 1023 after", 0, 0, 3, 2047, 1023},
        {"previous offset 1024 is the same position", 0, 700, 7, 1024, 700},
        {"previous copy ending on the last byte", 0, 3000, 34, 1024 + 1000 - 34, 3966},
        {"short previous copy ending on the last byte", 0, 3000, 3, 1024 + 997, 3997},
    };
    const Bytes previous = Ramp(4000, 7, 13);
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(c.name);
        JamItemWriter w;
        Bytes literals = Ramp(c.literalsBefore, 3, 5);
        for (uint8_t v : literals)
            w.Literal(v);
        w.Copy(c.length, c.offset);
        int32_t size = int32_t(c.literalsBefore + c.length);
        Decoded d = Decode(w.Payload(), size, c.refMode, previous);
        ASSERT_EQ(d.result, size);
        // A self copy has its source in the frame just decoded, so there the output is checked
        // against itself.
        const Bytes& source = c.refMode == 1 ? d.output : previous;
        for (unsigned i = 0; i < c.length; ++i)
            ASSERT_EQ(d.output[c.literalsBefore + i], source[c.from + i]) << i;
        EXPECT_EQ(Bytes(d.output.begin(), d.output.begin() + c.literalsBefore), literals);
    }
}

struct DamageCase {
    const char* name;
    unsigned refMode;
    int32_t decodedSize;
    Bytes input;
    size_t previousSize;
    int64_t expected;
};

// Bad input stops with an error whatever path the decoder takes; damaged copies are tried with
// and without plenty of input behind them.
TEST(DecompressFrame, RejectsDamagedPayloads) {
    // Four flag bytes and 32 literals fill one group exactly, so a 33rd byte needs a flag word
    // that is not there.
    Bytes oneGroup(36, 0xFF);
    // The copies miss by known amounts: token 0x03FF starts at 0 - 1024 + 1023 = -1, and 0x4400
    // takes 11 bytes from a previous frame of 10.
    const DamageCase cases[] = {
        {"no flag word", 0, 1, {}, 100, JamDecodeInputEnds},
        {"flag word cut short", 0, 1, Hex({1, 0, 0}), 100, JamDecodeInputEnds},
        {"literal missing", 0, 1, Hex({1, 0, 0, 0}), 100, JamDecodeInputEnds},
        {"token cut short", 0, 1, Hex({0, 0, 0, 0, 0x00}), 100, JamDecodeInputEnds},
        {"second flag word missing", 0, 33, oneGroup, 100, JamDecodeInputEnds},
        {"self copy before the frame start", 1, 3, Hex({0, 0, 0, 0, 0xFE, 0x07}), 0, JamDecodeBadCopy},
        {"previous copy before the frame start", 0, 3, Hex({0, 0, 0, 0, 0xFF, 0x03}), 100, JamDecodeBadCopy},
        {"previous copy past its end", 0, 11, Hex({0, 0, 0, 0, 0x00, 0x44}), 10, JamDecodeBadCopy},
        {"previous copy with no previous frame", 0, 3, Hex({0, 0, 0, 0, 0x00, 0x04}), 0, JamDecodeBadCopy},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes previous(c.previousSize, 1);
        EXPECT_EQ(Decode(c.input, c.decodedSize, c.refMode, previous).result, c.expected);
        EXPECT_EQ(ReferenceDecompress(c.input.data(), c.input.size(), Bytes(100).data(), 100, c.decodedSize,
                                      c.refMode, previous.data(), previous.size()),
                  c.expected);
        // Only bad copies are padded, since more input would supply what the cases that run out
        // are lacking.
        if (c.expected == JamDecodeBadCopy) {
            Bytes padded = c.input;
            padded.insert(padded.end(), 300, 0xFF);
            EXPECT_EQ(Decode(padded, c.decodedSize, c.refMode, previous).result, c.expected);
        }
    }
    // The boundary case next to "past its end" is fine.
    EXPECT_EQ(Decode(Hex({0, 0, 0, 0, 0x00, 0x3C}), 10, 0, Bytes(10, 1)).result, 10);
}

TEST(DecompressFrame, NeedsRoomForTheLastCopyAndTouchesNothingForEmptyFrames) {
    // The copy writes 34 bytes, yet a 34-byte buffer is refused: the room asked for is the decoded
    // size plus 33, because a copy of 34 may begin at the last wanted byte.
    Bytes input = Hex({0, 0, 0, 0, 0x00, 0xFC});
    EXPECT_EQ(Decode(input, 2, 0, Bytes(40), 2 + 32).result, JamDecodeNoRoom);
    EXPECT_EQ(Decode(input, 2, 0, Bytes(40), 2 + 33).result, 34);

    // With nothing to decode the result is 0, even with null input and no previous frame.
    for (int32_t size : {0, -1, INT32_MIN}) {
        uint8_t output[4] = {9, 9, 9, 9};
        EXPECT_EQ(decompressFrame(nullptr, 0, output, sizeof output, size, 1, nullptr, 0), 0);
        EXPECT_EQ(output[0], 9);
    }
}

// Random streams, mostly valid and sometimes not, through every path of the fast decoder:
// results and bytes must match the plain loop exactly.
TEST(DecompressFrame, MatchesThePlainLoopOnRandomStreams) {
    // The fixed seed gives the same streams on each run, so a reported round can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        // Mode 255 stands for values other than 0 and 1, and is generated like mode 0, with copies
        // from the previous frame.
        const unsigned refMode = round % 3 == 0 ? 1 : (round % 3 == 1 ? 0 : 255);
        const int32_t size = int32_t(1 + random() % (round % 10 == 0 ? 9000 : 600));
        Bytes previous(size_t(size) + random() % 64);
        for (uint8_t& b : previous)
            b = uint8_t(random());
        const unsigned literalShare = random() % 100;
        Bytes input;
        size_t p = 0;
        // Going 40 bytes past the frame leaves input behind its end, so whole streams also test
        // that decoding stops in time.
        while (p < size_t(size) + 40) {
            uint32_t flags = 0;
            for (int k = 0; k < 32; ++k)
                if (random() % 100 < literalShare) flags |= 1u << k;
            if (random() % 8 == 0) flags = 0xFFFFFFFF;
            for (int i = 0; i < 4; ++i)
                input.push_back(uint8_t(flags >> (8 * i)));
            for (int k = 0; k < 32; ++k) {
                if (flags >> k & 1) {
                    input.push_back(uint8_t(random()));
                    ++p;
                } else {
                    unsigned length = 3 + random() % 32;
                    // Mostly inside the window, now and then not.
                    unsigned offset = random() % 2048;
                    if (random() % 50 != 0) {
                        // This keeps the source between 0 and p - 34: at p = 100 the offset runs
                        // from 1981 to 2047. Below p = 34 no valid self copy exists, so the offset
                        // is capped at 2047 and the copy is a bad one.
                        if (refMode == 1 && p < 2081)
                            offset = unsigned(2081 - p + random() % (p >= 34 ? p - 33 : 1));
                        // The source then lies between 0 and 1023; at p = 100 the offset runs from
                        // 924 to 1947. The end of the previous frame is not considered, so some
                        // copies still run past it.
                        if (refMode != 1 && p < 1024) offset = unsigned(1024 - p + random() % 1024);
                        if (offset > 2047) offset = 2047;
                    }
                    unsigned token = (length - 3) << 11 | offset;
                    input.push_back(uint8_t(token));
                    input.push_back(uint8_t(token >> 8));
                    p += length;
                }
            }
        }
        // One round in four is cut at a random length, possibly to nothing, to reach the endings
        // where input runs out.
        if (round % 4 == 0) input.resize(random() % (input.size() + 1));
        const size_t outputSize = size_t(size) + JamCopyOverrun;
        Bytes fast(outputSize), plain(outputSize);
        int64_t a = decompressFrame(input.data(), input.size(), fast.data(), outputSize, size, refMode,
                                    previous.data(), previous.size());
        int64_t b = ReferenceDecompress(input.data(), input.size(), plain.data(), outputSize, size, refMode,
                                        previous.data(), previous.size());
        ASSERT_EQ(a, b) << "round " << round;
        // Error codes were compared above. Bytes are compared only up to the returned count, since
        // the slack behind it may differ between the two decoders.
        if (a > 0) {
            ASSERT_TRUE(std::equal(fast.begin(), fast.begin() + a, plain.begin())) << "round " << round;
        }
    }
}

} // namespace
