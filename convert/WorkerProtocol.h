// The lines between a -j batch and its worker processes. The batch gives a worker one source at a
// time on the worker's standard input; the worker answers on its standard output with its
// progress, whether -n kept the target, and the source's exit code, then waits for the next.
// A closed input means no more sources. Builds on any system.
//
// Which source may write a target is the batch's to say, as one after another would say it: a
// source whose target an earlier source of the batch took (reached its conversion) is refused.
// The batch hands a source on only once the earlier sources of the same target have ended, with
// the one that took it, and each worker says whether its source took its target.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string>

struct WorkerMessage {
    enum class Kind { Convert, Progress, Skipped, Claimed, Ended } kind = Kind::Convert;
    uint32_t index = 0;  // Convert: the source's place in the batch
    std::string source;  // Convert: its name, UTF-8
    std::string takenBy; // Convert: the earlier source that took the same target, if one did
    uint32_t done = 0;   // Progress
    uint32_t total = 0;  // Progress
    int code = 0;        // Ended
};

// One line, "\n" included: "convert 3 Movies\intro.bik", "convert 4 b\intro.bik<TAB>a\intro.bik"
// (with the source that took its target), "progress 45 300", "skipped", "claimed", "ended 0".
// Bytes of a name that would end or split the line (below 0x20) and '%' are written as %XX.
std::string EncodeWorkerMessage(const WorkerMessage& message);
// A line as EncodeWorkerMessage writes it (its "\r\n" or "\n" may be there or not); false for
// anything else.
bool DecodeWorkerMessage(const std::string& line, WorkerMessage* message);

// Whole lines out of a stream that arrives in pieces of any size.
class LineSplitter {
  public:
    void Add(const char* bytes, size_t count) { pending.append(bytes, count); }
    // The next whole line with its "\n", or false when none has arrived yet.
    bool Next(std::string* line);
    // What came after the last line end (a writer that ended inside a line).
    const std::string& Rest() const { return pending; }

  private:
    std::string pending;
};
