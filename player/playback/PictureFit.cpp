/*
 * Fits a movie into a client area in whole-number arithmetic, then lists the strips left over;
 * BarsAround expects a rectangle shaped as FitPicture returns it.
 */
#include "playback/PictureFit.h"

PictureRect FitPicture(int32_t clientWidth, int32_t clientHeight, uint32_t movieWidth, uint32_t movieHeight) {
    PictureRect whole = {0, 0, clientWidth > 0 ? clientWidth : 0, clientHeight > 0 ? clientHeight : 0};
    if (movieWidth == 0 || movieHeight == 0 || clientWidth <= 0 || clientHeight <= 0) return whole;
    // 64-bit products: a client below 2^31 times a movie below 2^32.
    const int64_t cw = clientWidth, ch = clientHeight, mw = movieWidth, mh = movieHeight;
    if (cw * mh == ch * mw) return whole;
    PictureRect r = whole;
    // A 1920x1080 client and a 640x480 movie give w = 1080 * 640 / 480 = 1440, left 240 and right
    // 1680.
    if (cw * mh > ch * mw) {
        // Wider than the movie: full height, bars left and right.
        int64_t w = ch * mw / mh;
        // An extremely narrow movie can truncate to 0 here; one pixel keeps the rectangle from
        // being empty.
        if (w < 1) w = 1;
        r.left = (int32_t)((cw - w) / 2);
        r.right = r.left + (int32_t)w;
    } else {
        int64_t h = cw * mh / mw;
        if (h < 1) h = 1;
        r.top = (int32_t)((ch - h) / 2);
        r.bottom = r.top + (int32_t)h;
    }
    return r;
}

int BarsAround(int32_t clientWidth, int32_t clientHeight, const PictureRect& p, PictureRect bars[2]) {
    int count = 0;
    if (p.top > 0) bars[count++] = {0, 0, clientWidth, p.top};
    if (p.bottom < clientHeight) bars[count++] = {0, p.bottom, clientWidth, clientHeight};
    // A fitted picture falls short on one axis only, so a bar above or below rules out side bars.
    if (count) return count;
    if (p.left > 0) bars[count++] = {0, 0, p.left, clientHeight};
    if (p.right < clientWidth) bars[count++] = {p.right, 0, clientWidth, clientHeight};
    return count;
}
