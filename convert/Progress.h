// LumerinConvert's progress: the line rewritten in place on a console, a line a second to a
// pipe, the blocks of the --progress file, and the -j batch's line of its running sources.
#pragma once

#include <stdint.h>
#include <string>
#include "ConsoleOut.h"
#include "ParallelBatch.h"

struct Console {
    bool inPlace = false; // the error stream is a console: progress is rewritten in place
    int width = 0;
    size_t shownLength = 0; // characters
};

// The figures of one moment of a source's conversion, for every form of progress.
struct Moment {
    std::string source;
    uint32_t done = 0;
    uint32_t total = 0;
    double framesPerSecond = 0;
    uint64_t outBytes = 0;
};

struct Progress {
    Console console;
    bool lines = false; // a line at most once a second to the error stream (not a console)
    OutStream file;     // --progress
    bool fileOpened = false;
    bool ownsFile = false;
    Moment last;          // the last block written, repeated with progress=end at the batch's end
    double lineShown = 0; // when the last line, in place or not, was shown
    double blockWritten = 0;
};

// The error stream's console, when it is one.
Console OpenConsole();
void ShowInPlace(Console& console, const std::string& line);
void ClearInPlace(Console& console);

// Seconds from some fixed moment, for lengths of time.
double Seconds();
int32_t Percent(const Moment& m);

// A block of the progress file, when there is one.
void WriteBlock(Progress& progress, const Moment& moment, double now);
// The moment on the console or the error stream and in the progress file, as often as each
// takes it.
void ShowMoment(Progress& progress, const Moment& moment, double now, bool quiet);

// Opens --progress NAME ("-" for the output stream); false, with the cause reported, when it
// cannot be written.
bool OpenProgressFile(Progress& progress, const std::string& name);
// The batch's last block (progress=end), and the file closed.
void CloseProgressFile(Progress& progress);

// -j's line of every running source, in place on a console.
BatchDisplay BatchDisplayOf(Progress& progress, bool quiet);
