// Where the picture goes in the client area: the largest rectangle of the movie's own shape,
// centred, with black bars filling the rest. Pure arithmetic, built and tested on any system.
#pragma once

#include <stdint.h>

struct PictureRect {
    int32_t left, top, right, bottom;
};

// The picture's rectangle in client coordinates. A client area of the movie's own size, or of
// any size of its exact shape, is filled whole; otherwise the side that binds is filled and the
// other is cut to the movie's shape (truncated) and centred. An empty movie or client fills the
// client area (there is nothing of a shape to keep).
PictureRect FitPicture(int32_t clientWidth, int32_t clientHeight, uint32_t movieWidth, uint32_t movieHeight);

// The parts of the client area outside the picture, at most two (above and below, or left and
// right); returns how many were written to bars.
int BarsAround(int32_t clientWidth, int32_t clientHeight, const PictureRect& picture, PictureRect bars[2]);
