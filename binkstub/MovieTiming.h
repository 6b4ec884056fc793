// Arithmetic of movie time: when frames are due and how a PCM track splits over frames.
#pragma once

#include <stdint.h>

// floor(a * b / c) without overflow in the middle; UINT64_MAX when the result itself does not
// fit. c must not be 0.
uint64_t MulDivFloor(uint64_t a, uint32_t b, uint32_t c);

// Milliseconds from the base to the frame k frames after it, at num/div frames a second.
// Computed from k directly, so rounding never accumulates.
uint64_t FrameDueOffset(uint64_t k, uint32_t rateNum, uint32_t rateDiv);

// Is the frame k frames after the base due at `now`? Times are a wrapping millisecond clock.
bool FrameIsDue(uint32_t now, uint32_t base, uint64_t k, uint32_t rateNum, uint32_t rateDiv);

// First sample of frame `frame` (from 0): floor(frame * sampleRate * div / num).
uint64_t FrameFirstSample(uint64_t frame, uint32_t sampleRate, uint32_t rateNum, uint32_t rateDiv);
