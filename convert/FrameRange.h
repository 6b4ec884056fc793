// --frames A-B and --time T1-T2: a part of a movie to convert. Parsing needs nothing of the movie;
// the frames a range takes are known once its frame count and rate are. Builds on any system.
#pragma once

#include <stdint.h>
#include <string>

// A time as value / 10^decimals seconds, exact: the frames it selects follow from integers only.
struct RangeTime {
    uint64_t value = 0;
    uint32_t decimals = 0;
};

struct RangeRequest {
    enum class Kind { Whole, Frames, Time } kind = Kind::Whole;
    bool hasStart = false, hasEnd = false;
    uint32_t firstFrame = 0, lastFrame = 0; // --frames, both included
    RangeTime startTime, endTime;           // --time, the start included, the end not
    std::string typed;                      // as given, for messages and the facts file
};

// "100-499", "100-", "-499", "7-7". False, with error, for anything else (no '-', an empty
// range "-", a number that is not one, an end before the start).
bool ParseFrameRange(const std::string& text, RangeRequest* range, std::string* error);
// "12.5-20", "1:30-2:00.250", "1:02:03.5-", "-90". Each time is seconds (decimals allowed) or
// [hh:]mm:ss[.fff] with ss below 60 (and mm below 60 after hours). False, with error, for
// anything else or an end that is not after the start.
bool ParseTimeRange(const std::string& text, RangeRequest* range, std::string* error);
// One time alone, as ParseTimeRange reads each side.
bool ParseRangeTime(const std::string& text, RangeTime* time);

// The frames of a movie that a range takes: first, count. For a time range, the frames whose
// start (frame i starts at i * divisor / rate seconds) lies in [start, end).
struct FrameSpan {
    uint32_t first = 0;
    uint32_t count = 0;
};
// False, with error naming the movie's frames (and length for a time), when the range reaches
// outside the movie or takes no frame.
bool ResolveRange(const RangeRequest& range, uint32_t frameCount, uint32_t rate, uint32_t divisor,
                  FrameSpan* span, std::string* error);

// The first frame that starts at or after time: ceil(time * rate / divisor), exactly; false when
// it is past any 32-bit frame number.
bool FirstFrameAtOrAfter(const RangeTime& time, uint32_t rate, uint32_t divisor, uint64_t* frame);
