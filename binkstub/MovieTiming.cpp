/*
 * Works in whole quotients and remainders to keep products within 64 bits, and passes UINT64_MAX
 * on as the sign of overflow.
 */
#include "MovieTiming.h"

uint64_t MulDivFloor(uint64_t a, uint32_t b, uint32_t c) {
    uint64_t q = a / c;
    uint64_t r = a % c;
    if (b != 0 && q > UINT64_MAX / b) return UINT64_MAX;
    uint64_t high = q * b;
    uint64_t low = r * b / c; // r < c, so r * b fits
    if (low > UINT64_MAX - high) return UINT64_MAX;
    return high + low;
}

uint64_t FrameDueOffset(uint64_t k, uint32_t rateNum, uint32_t rateDiv) {
    if (k > UINT64_MAX / 1000) return UINT64_MAX;
    // At 30000/1001 frames a second, k = 3 gives 3000 * 1001 / 30000 = 100 ms.
    return MulDivFloor(k * 1000, rateDiv, rateNum);
}

bool FrameIsDue(uint32_t now, uint32_t base, uint64_t k, uint32_t rateNum, uint32_t rateDiv) {
    // Unsigned subtraction survives the clock's wrap: base 0xFFFFFFF0 and now 0x10 give 32.
    uint32_t elapsed = now - base;
    return elapsed >= FrameDueOffset(k, rateNum, rateDiv);
}

uint64_t FrameFirstSample(uint64_t frame, uint32_t sampleRate, uint32_t rateNum, uint32_t rateDiv) {
    uint64_t first = MulDivFloor(frame, sampleRate, 1);
    return first == UINT64_MAX ? first : MulDivFloor(first, rateDiv, rateNum);
}
