#include <gtest/gtest.h>

#include "playback/PictureFit.h"

static bool operator==(const PictureRect& a, const PictureRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(PictureFit, LargestRectangleOfTheMoviesShapeCentred) {
    struct Case {
        const char* what;
        int32_t cw, ch;
        uint32_t mw, mh;
        PictureRect picture;
        int bars;
    } cases[] = {
        {"the window sized to the movie", 400, 300, 400, 300, {0, 0, 400, 300}, 0},
        {"same shape, larger", 1024, 768, 400, 300, {0, 0, 1024, 768}, 0},
        // 512x128 on 1024x768: 1024x256, bars of 256 above and below.
        {"wide movie, whole screen", 1024, 768, 512, 128, {0, 256, 1024, 512}, 2},
        // 4:3 on 16:9: 1440x1080 in 1920x1080, 240 each side.
        {"4:3 on a 16:9 screen", 1920, 1080, 640, 480, {240, 0, 1680, 1080}, 2},
        // The height binds: 200 * 160 / 120 = 266 wide (truncated), 17 columns left of it.
        {"window resized by hand", 300, 200, 160, 120, {17, 0, 283, 200}, 2},
        // An odd remainder: 101 - 100 leaves one column, on the right.
        {"one spare column", 101, 100, 100, 100, {0, 0, 100, 100}, 1},
        {"a sliver of a movie keeps a pixel", 10, 1000, 100000, 1, {0, 499, 10, 500}, 2},
        {"no movie", 300, 200, 0, 0, {0, 0, 300, 200}, 0},
        {"empty client", 0, 0, 400, 300, {0, 0, 0, 0}, 0},
        {"largest sizes", 0x7FFFFFFF, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, {0x3FFFFFFF, 0, 0x40000000, 1}, 2},
    };
    for (const Case& c : cases) {
        PictureRect got = FitPicture(c.cw, c.ch, c.mw, c.mh);
        EXPECT_TRUE(got == c.picture)
            << c.what << ": " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
        PictureRect bars[2];
        int count = BarsAround(c.cw, c.ch, got, bars);
        EXPECT_EQ(count, c.bars) << c.what;
        // The picture and its bars cover the client area exactly once.
        int64_t area = (int64_t)(got.right - got.left) * (got.bottom - got.top);
        for (int i = 0; i < count; ++i)
            area += (int64_t)(bars[i].right - bars[i].left) * (bars[i].bottom - bars[i].top);
        EXPECT_EQ(area, (int64_t)c.cw * c.ch) << c.what;
    }
}
