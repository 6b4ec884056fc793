// A recording stand-in for the Bink calls, linked into the in-process tests in place of the import
// library. Every call is appended to calls() as one line: its name and the arguments that matter.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "BinkApi.h"

struct FakeBink {
    std::vector<std::string> calls;
    // What the next BinkOpen hands out; a copy is made per open, so handles differ.
    BinkMovieRecord nextMovie = {64, 32, 10, 1, 0, 25, 1};
    bool openFails = false;
    int32_t soundSystemResult = 1;
    int32_t surfaceType = 7;
    // BinkWait's answer; when set, onWait decides instead (and may post messages).
    int32_t waitResult = 0;
    std::function<int32_t()> onWait;
    // Written by BinkCopyToBuffer into every row of the destination, 4 bytes a pixel.
    uint32_t fillPixel = 0x00FF0000;
    // What BinkOpenTrack hands out for track 0 (null: the movie has no sound).
    BinkTrackRecord* track = nullptr;
    std::string lastOpenPath;
    HBINK lastOpened = nullptr;
    int openMovies = 0;
};

FakeBink& Fake();
// Clears the log and restores the defaults above.
void ResetFake();
// Lines of calls() that start with name.
int CountCalls(const std::string& name);
