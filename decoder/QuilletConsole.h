// What Quillet prints around the decoding: which request a command line makes, when a progress
// line is due, and how an error is laid out. No I/O here: the program prints what these return.
#pragma once

#include <string>

enum class QuilletRequest { Usage, Version, Decode };

// Usage for no argument and for /?, -h or --help as the first one; --version likewise.
QuilletRequest ClassifyQuilletArguments(int argc, const char* const* argv);

// On a console the progress line is rewritten in place after every chunk. Elsewhere (a file, a
// pipe) every update would be a line of its own, so it is a line at most once a second, and the
// line of the last frame.
class ProgressPacer {
  public:
    explicit ProgressPacer(bool console) : console(console) {}
    // The text to print when chunk frameNumber of frameCount is read at nowMs (any clock in
    // milliseconds); empty when nothing is due.
    std::string Update(int frameNumber, int frameCount, long long nowMs);
    // True while the console's cursor stands on a progress line that a later text would overwrite.
    bool LineOpen() const { return lineOpen; }

  private:
    bool console;
    bool lineOpen = false;
    bool printedAny = false;
    long long lastMs = 0;
    int lastNumber = 0;
};

// "ERROR: message" as the first line, on a line of its own even behind an open progress line,
// then "file: cause" (the cause may be empty).
std::string QuilletErrorText(bool progressLineOpen, const std::string& message, const std::string& file,
                             const std::string& cause);
