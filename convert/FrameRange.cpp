/*
 * Parses frame and time ranges and turns them into a first frame and a count, using integers
 * throughout so that no rounding can move a boundary by a frame. ParseFrameRange and
 * ParseTimeRange check the text alone and fill a RangeRequest; ResolveRange later fits that
 * request to a movie's frame count and rate. Times are compared with frames as cross-multiplied
 * products, which Multiply widens to 128 bits and DivideUp brings back to 64.
 */
#include "FrameRange.h"

#include <stdio.h>

namespace {

// value * factor over a 64-bit divisor, rounded up, in 128 bits made of two 64-bit halves (the
// 32-bit target has no wider integer type).
struct Wide {
    uint64_t high = 0, low = 0;
};

// Multiplies in two 32-bit steps, as on paper. The carry of the lower product goes into the upper
// one, which still fits: (2^32 - 1)^2 + (2^32 - 1) is below 2^64.
Wide Multiply(uint64_t a, uint32_t b) {
    const uint64_t lowPart = (a & 0xFFFFFFFFu) * b;
    const uint64_t highPart = (a >> 32) * b + (lowPart >> 32);
    Wide w;
    w.low = (highPart << 32) | (lowPart & 0xFFFFFFFFu);
    w.high = highPart >> 32;
    return w;
}

// ceil(n / d) when it fits 64 bits; false when it does not.
bool DivideUp(Wide n, uint64_t d, uint64_t* quotient) {
    // A high half of d or more means a quotient of 2^64 or more. The test also turns away d = 0,
    // and it gives the loop its starting rule that r is below d.
    if (n.high >= d) return false;
    uint64_t q = 0, r = n.high;
    for (int bit = 63; bit >= 0; bit--) {
        // Doubling r can push its top bit out of 64 bits. The true remainder is then surely above
        // d, and the wrapping subtraction below still yields the right value.
        const bool carry = (r >> 63) != 0;
        r = (r << 1) | ((n.low >> bit) & 1);
        if (carry || r >= d) {
            r -= d;
            q |= uint64_t(1) << bit;
        }
    }
    // A remainder rounds the quotient up: 5 / 2 leaves q = 2 and r = 1 and gives 3. The largest q
    // has no successor in 64 bits.
    if (r != 0) {
        if (q == UINT64_MAX) return false;
        q++;
    }
    *quotient = q;
    return true;
}

bool ParseDigits(const std::string& text, size_t begin, size_t end, uint64_t limit, uint64_t* value) {
    // An empty field is an error here; callers that allow an open side test for it before calling.
    if (begin >= end) return false;
    uint64_t n = 0;
    for (size_t i = begin; i < end; i++) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        n = n * 10 + uint64_t(c - '0');
        if (n > limit) return false;
    }
    *value = n;
    return true;
}

const uint32_t MaxDecimals = 9;
const uint64_t MaxSeconds = 100000000000ull; // past any movie, and room for nine decimals below 2^64

uint64_t PowerOfTen(uint32_t n) {
    uint64_t p = 1;
    while (n--)
        p *= 10;
    return p;
}

// a < b, times of any decimals.
bool Earlier(const RangeTime& a, const RangeTime& b) {
    // Fractions are brought to the same number of decimals before they are compared: for 1.5 and
    // 1.25 the whole seconds are equal, and 5 becomes 50 against 25, so 1.25 is earlier.
    const uint32_t d = a.decimals > b.decimals ? a.decimals : b.decimals;
    // Both below 10^20 once scaled: compare the whole seconds first, then the fractions.
    const uint64_t sa = a.value / PowerOfTen(a.decimals), sb = b.value / PowerOfTen(b.decimals);
    if (sa != sb) return sa < sb;
    const uint64_t fa = (a.value % PowerOfTen(a.decimals)) * PowerOfTen(d - a.decimals);
    const uint64_t fb = (b.value % PowerOfTen(b.decimals)) * PowerOfTen(d - b.decimals);
    return fa < fb;
}

// "A-B" split at its one '-'; false without exactly one.
bool SplitRange(const std::string& text, std::string* start, std::string* end) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos || text.find('-', dash + 1) != std::string::npos) return false;
    *start = text.substr(0, dash);
    *end = text.substr(dash + 1);
    // One side may be open, but "-" alone would name no range.
    return !(start->empty() && end->empty());
}

// time lies before the movie's end, frameCount * divisor / rate seconds.
bool StartsInsideMovie(const RangeTime& time, uint32_t frameCount, uint32_t rate, uint32_t divisor) {
    const Wide at = Multiply(time.value, rate);
    const Wide end = Multiply(uint64_t(frameCount) * divisor, uint32_t(PowerOfTen(time.decimals)));
    return at.high < end.high || (at.high == end.high && at.low < end.low);
}

} // namespace

bool ParseFrameRange(const std::string& text, RangeRequest* range, std::string* error) {
    *range = RangeRequest();
    range->kind = RangeRequest::Kind::Frames;
    range->typed = text;
    std::string start, end;
    uint64_t a = 0, b = 0;
    // An open side skips its parser and leaves a or b at 0, so the has flags must be consulted
    // before either number is used.
    const bool ok = SplitRange(text, &start, &end) &&
                    (start.empty() || ParseDigits(start, 0, start.size(), UINT32_MAX, &a)) &&
                    (end.empty() || ParseDigits(end, 0, end.size(), UINT32_MAX, &b));
    if (!ok) {
        *error = "--frames " + text + ": not a range of frame numbers (A-B, A- or -B, from 0)";
        return false;
    }
    range->hasStart = !start.empty();
    range->hasEnd = !end.empty();
    range->firstFrame = uint32_t(a);
    range->lastFrame = uint32_t(b);
    // Equal numbers pass, since both ends are included: "7-7" is one frame.
    if (range->hasStart && range->hasEnd && b < a) {
        *error = "--frames " + text + ": the last frame comes before the first";
        return false;
    }
    return true;
}

// Collects up to three colon-separated fields, folds them into seconds and appends the fraction as
// further digits: "1:30.25" gives fields 1 and 30, 90 seconds, then value 9025 with 2 decimals.
// The result is written only on success.
bool ParseRangeTime(const std::string& text, RangeTime* time) {
    // The whole seconds part: ss, mm:ss or hh:mm:ss; then an optional fraction.
    const size_t dot = text.find('.');
    const size_t wholeEnd = dot == std::string::npos ? text.size() : dot;
    uint64_t fields[3];
    int count = 0;
    size_t begin = 0;
    for (;;) {
        if (count == 3) return false;
        size_t colon = text.find(':', begin);
        // A colon behind the dot doesn't belong to the whole seconds; it is left for the
        // fraction's digit check, which rejects it.
        if (colon == std::string::npos || colon > wholeEnd) colon = wholeEnd;
        if (!ParseDigits(text, begin, colon, MaxSeconds, &fields[count])) return false;
        count++;
        if (colon == wholeEnd) break;
        begin = colon + 1;
    }
    uint64_t seconds = fields[count - 1];
    // The leading field is free of the clock's limits: "90:05" is 5405 seconds, and "90" alone is
    // plain seconds.
    if (count > 1) {
        // ss (and mm behind hours) as a clock has them: two digits, below 60.
        const size_t secondsDigits = wholeEnd - text.rfind(':', wholeEnd) - 1;
        if (seconds >= 60 || secondsDigits != 2) return false;
        uint64_t minutes = fields[count - 2];
        if (count == 3) {
            const size_t minuteStart = text.find(':') + 1;
            if (minutes >= 60 || text.find(':', minuteStart) - minuteStart != 2) return false;
            minutes += fields[0] * 60;
        }
        // Checked before the multiplication by 60, so that the product stays within range.
        if (minutes > MaxSeconds / 60) return false;
        seconds += minutes * 60;
    }
    if (seconds > MaxSeconds) return false;
    uint64_t fraction = 0;
    uint32_t decimals = 0;
    if (dot != std::string::npos) {
        // The digits are counted from the text because the number loses leading zeros: ".050" is
        // 50 with 3 decimals. A dot with nothing behind it is refused.
        decimals = uint32_t(text.size() - dot - 1);
        if (decimals == 0 || decimals > MaxDecimals) return false;
        if (!ParseDigits(text, dot + 1, text.size(), UINT64_MAX / 10, &fraction)) return false;
    }
    time->decimals = decimals;
    time->value = seconds * PowerOfTen(decimals) + fraction;
    return true;
}

bool ParseTimeRange(const std::string& text, RangeRequest* range, std::string* error) {
    *range = RangeRequest();
    range->kind = RangeRequest::Kind::Time;
    range->typed = text;
    std::string start, end;
    const bool ok = SplitRange(text, &start, &end) &&
                    (start.empty() || ParseRangeTime(start, &range->startTime)) &&
                    (end.empty() || ParseRangeTime(end, &range->endTime));
    if (!ok) {
        *error = "--time " + text +
                 ": not a range of times (T1-T2, T1- or -T2, each in seconds or [hh:]mm:ss[.fff])";
        return false;
    }
    range->hasStart = !start.empty();
    range->hasEnd = !end.empty();
    // An open start is the default time 0, so "-90" passes and "-0" is refused as an empty range.
    if (range->hasEnd && !Earlier(range->startTime, range->endTime)) {
        *error = "--time " + text + ": the end is not after the start";
        return false;
    }
    return true;
}

// At 30000/1001 frames a second, 1 s gives 30000 / 1001 = 29.97, so the answer is frame 30, the
// first that doesn't start before that time.
bool FirstFrameAtOrAfter(const RangeTime& time, uint32_t rate, uint32_t divisor, uint64_t* frame) {
    if (rate == 0 || divisor == 0) return false;
    // 10^decimals * divisor stays below 2^64: at most 10^9 * (2^32 - 1).
    uint64_t q = 0;
    if (!DivideUp(Multiply(time.value, rate), PowerOfTen(time.decimals) * divisor, &q) || q > UINT32_MAX)
        return false;
    *frame = q;
    return true;
}

bool ResolveRange(const RangeRequest& range, uint32_t frameCount, uint32_t rate, uint32_t divisor,
                  FrameSpan* span, std::string* error) {
    // The whole movie is taken unchecked, even with no frames or no rate; the checks below apply
    // to requested parts only.
    if (range.kind == RangeRequest::Kind::Whole) {
        span->first = 0;
        span->count = frameCount;
        return true;
    }
    uint64_t first = 0, end = frameCount; // end: one past the last frame taken
    std::string option;
    if (range.kind == RangeRequest::Kind::Frames) {
        option = "--frames " + range.typed;
        if (range.hasStart) first = range.firstFrame;
        // Widened before adding one, as a last frame of 2^32 - 1 would otherwise wrap to 0.
        if (range.hasEnd) end = uint64_t(range.lastFrame) + 1;
        const std::string numbers = frameCount ? " (0-" + std::to_string(frameCount - 1) + ")" : "";
        if (first >= frameCount || end > frameCount) {
            *error =
                option + ": outside the movie, which has " + std::to_string(frameCount) + " frames" + numbers;
            return false;
        }
    } else {
        option = "--time " + range.typed;
        if (rate == 0 || divisor == 0) {
            *error = option + ": the movie has no frame rate to find times by";
            return false;
        }
        // The length, frameCount * divisor / rate seconds, to the millisecond for the message.
        uint64_t ms = 0;
        DivideUp(Multiply(uint64_t(frameCount) * divisor, 1000), rate, &ms);
        char lengthText[64];
        snprintf(lengthText, sizeof lengthText, "%llu.%03llu s", static_cast<unsigned long long>(ms / 1000),
                 static_cast<unsigned long long>(ms % 1000));
        const std::string movie = "the movie has " + std::to_string(frameCount) + " frames, " + lengthText;
        // Open sides keep these defaults. Rounding both ends up takes a frame starting exactly at
        // the start time and leaves out one starting exactly at the end, so ranges that meet at a
        // time share no frame.
        uint64_t a = 0, b = frameCount;
        const bool fits = (!range.hasStart || FirstFrameAtOrAfter(range.startTime, rate, divisor, &a)) &&
                          (!range.hasEnd || FirstFrameAtOrAfter(range.endTime, rate, divisor, &b));
        // With 10 frames at 10 a second, an end of 1.0 gives b = 10 and fits, while 1.01 rounds up
        // to 11 and is outside. The start is tested as a time, because 0.95 also gives frame 10
        // yet lies inside the movie.
        if (!fits || b > frameCount || !StartsInsideMovie(range.startTime, frameCount, rate, divisor)) {
            *error = option + ": outside the movie; " + movie;
            return false;
        }
        // A range can fall between two frame starts: at 10 frames a second, 0.11-0.19 gives 2 for
        // both ends. Refusing it here also keeps the subtraction below from going under zero.
        if (a >= b) {
            *error = option + ": no frame starts in that time; " + movie;
            return false;
        }
        first = a;
        end = b;
    }
    span->first = uint32_t(first);
    span->count = uint32_t(end - first);
    return true;
}
