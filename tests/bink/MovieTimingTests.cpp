/*
 * Checks the timing arithmetic against worked numbers, with no movie and no real clock. Frame
 * times and first samples are computed from the start of the movie and rounded down once, so
 * rounding errors do not build up from frame to frame. The remaining tests cover a 32-bit clock
 * that wraps and products that do not fit in 64 bits.
 */
#include "MovieTiming.h"

#include <gtest/gtest.h>

TEST(MovieTiming, DueOffsets) {
    struct Case {
        uint64_t k;
        uint32_t num, div;
        uint64_t ms;
    } cases[] = {
        {0, 25, 1, 0},
        {1, 25, 1, 40},
        {10, 25, 1, 400},
        {1, 30000, 1001, 33},
        {3, 30000, 1001, 100},         // 100.1
        {30000, 30000, 1001, 1001000}, // no drift after 30000 frames
        {2, 3, 1, 666},
        {1, 1, 3, 3000}, // one frame every three seconds
        {1000000, 1, 0xFFFFFFFF, 1000000ull * 1000 * 0xFFFFFFFFull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ms, FrameDueOffset(c.k, c.num, c.div)) << c.k << " at " << c.num << "/" << c.div;
}

// At 24000/1001 a frame lasts 41.708 ms, so each step has to be 41 or 42 ms.
TEST(MovieTiming, NoRoundingBuildsUpOverALongMovie) {
    // The sum of the rounded frame lengths always equals the rounded total.
    uint64_t previous = 0;
    uint64_t sum = 0;
    for (uint64_t k = 1; k <= 200000; k++) {
        uint64_t due = FrameDueOffset(k, 24000, 1001);
        ASSERT_GE(due - previous, 41u);
        ASSERT_LE(due - previous, 42u);
        sum += due - previous;
        previous = due;
    }
    EXPECT_EQ(200000ull * 1000 * 1001 / 24000, sum);
}

TEST(MovieTiming, FrameIsDueAcrossTheClockWrap) {
    EXPECT_FALSE(FrameIsDue(1039, 1000, 1, 25, 1));
    EXPECT_TRUE(FrameIsDue(1040, 1000, 1, 25, 1));
    EXPECT_TRUE(FrameIsDue(1000, 1000, 0, 25, 1));
    // 40 ms after 0xFFFFFFF0 the clock has wrapped: 16 ms lead to 0 and 24 more to 0x18.
    const uint32_t base = 0xFFFFFFF0u;
    EXPECT_FALSE(FrameIsDue(0x17, base, 1, 25, 1)); // 39 ms after the base
    EXPECT_TRUE(FrameIsDue(0x18, base, 1, 25, 1));
}

// The product may exceed 64 bits as long as the quotient fits; a quotient that does not fit gives
// UINT64_MAX.
TEST(MovieTiming, MulDivFloorSaturatesInsteadOfWrapping) {
    EXPECT_EQ(7u, MulDivFloor(10, 7, 10));
    EXPECT_EQ(0xFFFFFFFFull * 3, MulDivFloor(0xFFFFFFFFull * 0xFFFFFFFFull, 3, 0xFFFFFFFFu));
    EXPECT_EQ(UINT64_MAX, MulDivFloor(UINT64_MAX / 2, 3, 1));
}

TEST(MovieTiming, AudioSplitsByTheFrameRate) {
    struct Case {
        uint64_t frame;
        uint32_t rate, num, div;
        uint64_t first;
    } cases[] = {
        {1, 22050, 25, 1, 882}, {3, 44100, 30000, 1001, 4414}, // 4414.41
        {1, 8000, 3, 1, 2666},  {2, 8000, 3, 1, 5333},         {3, 8000, 3, 1, 8000}, {1, 44100, 1, 2, 88200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.first, FrameFirstSample(c.frame, c.rate, c.num, c.div)) << c.frame << " " << c.rate;
}
