// --info: the facts of each source without converting it, as an aligned table or, with --json,
// one JSON array of objects with stable keys. Builds on any system; every text is UTF-8.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

struct MovieFacts {
    std::string source; // as the batch names it
    std::string error;  // why it could not be opened; the other fields are then unset
    uint32_t width = 0, height = 0;
    uint32_t rate = 0, divisor = 1; // frames a second as rate / divisor, as the movie gives it
    uint32_t frames = 0;
    bool sound = false;
    uint32_t soundRate = 0;
    uint16_t soundBits = 0, soundChannels = 0;
    uint64_t fileBytes = 0;
};

// One row a source that opened, under a heading, every column as wide as its widest value
// (counted in characters, not bytes); nothing for a batch without one.
std::string InfoTable(const std::vector<MovieFacts>& movies);
// "[\n  {...},\n  {...}\n]\n": one object a source, on a line of its own. Keys: source, width,
// height, frame_rate ("30000/1001"), frame_rate_num, frame_rate_den, fps, frames, duration
// (seconds; null without a rate), sound (null, or an object of rate, bits and channels), file_size;
// or source and error for one that could not be opened.
std::string InfoJson(const std::vector<MovieFacts>& movies);
// text as a JSON string, quotes included.
std::string JsonString(const std::string& text);
