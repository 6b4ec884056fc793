/*
 * Checks the panel's arithmetic and file naming through plain function calls with tables of exact
 * results, so no window, movie or sound device is needed. Seek and volume positions are tested in
 * both directions, from value to bar and from bar to value. Many rows sit on a rounding step or
 * just either side of a limit, so a rewrite that looks equivalent can change them.
 */
#include <gtest/gtest.h>
#include "panel/FileNames.h"
#include "panel/PanelMath.h"

// The result is the percentage cut down to a whole number: 1 of 3 is 33.3 and gives 33. Integer
// arithmetic would turn 57 of 100 into 57, where 56 is expected.
TEST(SeekBarPosition, FollowsTheMovie) {
    struct Case {
        uint32_t next, count;
        int position;
    } cases[] = {
        {0, 0, 0},      // no movie
        {5, 0, 0},      // no frames: no division by zero
        {1, 100, 1},
        {57, 100, 56},  // 57 / 100 * 100 is just below 57
        {50, 100, 50},
        {99, 100, 99},
        {100, 100, 100}, // last frame: one past the bar's end
        {1, 3, 33},
        {2, 3, 66},
        {200, 100, 100}, // a frame past the end stays at the end
        {0xFFFFFFFFu, 1, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SeekBarPosition(c.next, c.count), c.position) << c.next << " of " << c.count;
}

// Positions are held to 0 to 99, so the frame stays below the count of any movie that has frames.
// Half of 3 is 1.5 and gives frame 1.
TEST(SeekTargetFrame, TruncatesTheFraction) {
    struct Case {
        uint32_t count;
        int position;
        uint32_t frame;
    } cases[] = {
        {0, 50, 0},    // no movie: the start
        {100, 0, 0},
        {200, 99, 198},
        {3, 50, 1},
        {100, 29, 28}, // 29 * 0.01 * 100 is just below 29
        {100, 57, 57},
        {1000, 99, 990},
        {100, -5, 0},  // out of range positions are held to the bar
        {100, 150, 99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SeekTargetFrame(c.count, c.position), c.frame) << c.position << " of " << c.count;
}

// The bar runs downwards, from loudest at 0 to silent at 16383. Each 16-bit half gets (16383 -
// position) * 4, so 8191 gives 8192 * 4 = 0x8000 in both.
TEST(VolumeScale, BothChannelsFromThePosition) {
    struct Case {
        int position;
        uint32_t volume;
    } cases[] = {
        {0, 0xFFFCFFFCu}, // the top: 65532, not 65535
        {16383, 0},
        {8191, 0x80008000u},
        {16382, 0x00040004u},
        {-1, 0xFFFCFFFCu},
        {20000, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VolumeFromPosition(c.position), c.volume) << c.position;
}

// The larger half is divided by 4 and taken from 16383: 0x8000 gives 8192, hence 8191. Values
// below 4 count as silence.
TEST(VolumeScale, ShowsTheLouderChannel) {
    struct Case {
        uint32_t volume;
        int position;
    } cases[] = {
        {0xFFFFFFFFu, 0},
        {0, 16383},
        {0x40008000u, 8191}, // left 0x8000, right 0x4000
        {0x80004000u, 8191}, // and the other way round
        {0xFFFF0000u, 0},    // the high word compared unsigned
        {0xFFFCFFFCu, 0},
        {0x00000003u, 16383},
    };
    for (const Case& c : cases) EXPECT_EQ(PositionFromVolume(c.volume), c.position) << std::hex << c.volume;
}

// Holds from position to volume and back only. The other way loses detail: 0xFFFF reads as
// position 0, which sets 0xFFFC.
TEST(VolumeScale, SettingAndReadingBackAgree) {
    for (int p = 0; p <= volumeBarMax; ++p) ASSERT_EQ(PositionFromVolume(VolumeFromPosition(p)), p);
}

// The panel is inset by cx on both sides, so 640 wide gives 634, but never less than leastWidth.
// The last bottom edge with room below is 768 - 73 = 695; past it the top is bottom - 73 - 3. A
// position is worked out even when the panel is not shown.
TEST(PlacePanelRect, PlacesThePanel) {
    const int panelHeight = 73, leastWidth = 468, cx = 3, cy = 3, screenHeight = 768;
    struct Case {
        const char* what;
        PanelRect main;
        PanelPlacement expected;
    } cases[] = {
        {"under a normal window", {100, 50, 740, 530}, {103, 530, 634, 73, true}},
        {"narrow window gets the least width", {200, 100, 400, 300}, {203, 300, 468, 73, true}},
        {"whole screen: over the window's bottom", {0, 0, 1024, 768}, {3, 692, 1018, 73, true}},
        {"bottom exactly at the limit stays below", {0, 0, 800, 695}, {3, 695, 794, 73, true}},
        {"bottom one past the limit goes over", {0, 0, 800, 696}, {3, 620, 794, 73, true}},
        {"minimised: moved, not shown", {-32000, -32000, -31840, -31969}, {-31997, -31969, 468, 73, false}},
        {"corner at -30 still shows", {-30, -30, 610, 450}, {-27, 450, 634, 73, true}},
        {"left at -31 does not show", {-31, 10, 609, 490}, {-28, 490, 634, 73, false}},
        {"top at -31 does not show", {10, -31, 650, 449}, {13, 449, 634, 73, false}},
    };
    for (const Case& c : cases) {
        PanelPlacement p = PlacePanelRect(c.main, panelHeight, leastWidth, cx, cy, screenHeight);
        EXPECT_EQ(p.x, c.expected.x) << c.what;
        EXPECT_EQ(p.y, c.expected.y) << c.what;
        EXPECT_EQ(p.width, c.expected.width) << c.what;
        EXPECT_EQ(p.height, c.expected.height) << c.what;
        EXPECT_EQ(p.show, c.expected.show) << c.what;
    }
}

// A dot counts as the start of an extension only after the last backslash or colon and not as the
// name's first character. The extension is replaced whatever its case.
TEST(SuggestedAviName, BesideTheMovieWithItsExtensionReplaced) {
    struct Case {
        const char* source;
        const char* target;
    } cases[] = {
        {"C:\\Games\\intro.bik", "C:\\Games\\intro.avi"},
        {"C:\\Games\\intro.BIK", "C:\\Games\\intro.avi"},
        {"C:\\Games\\intro.part1.bik", "C:\\Games\\intro.part1.avi"}, // only the last extension
        {"C:\\My.Games\\intro", "C:\\My.Games\\intro.avi"},            // a dot in a folder is no extension
        {"C:\\Games\\.bik", "C:\\Games\\.bik.avi"},
        {"intro.bik", "intro.avi"},
        {"D:intro.bik", "D:intro.avi"},
        {"\\\\server\\share\\intro.bik", "\\\\server\\share\\intro.avi"},
        {"C:\\Games\\", ""}, // no file named
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SuggestedAviName(c.source), c.target) << c.source;
}
