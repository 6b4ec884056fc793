// The lines between a -j batch and its worker processes. The batch gives a worker one source at a
// time on the worker's standard input; the worker answers on its standard output with its
// progress, whether -n kept the target, and the source's exit code, then waits for the next.
// A closed input means no more sources. Builds on any system.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string>

struct WorkerMessage {
    enum class Kind { Convert, Progress, Skipped, Ended } kind = Kind::Convert;
    uint32_t index = 0; // Convert: the source's place in the batch
    std::string source; // Convert: its name, UTF-8
    uint32_t done = 0;  // Progress
    uint32_t total = 0; // Progress
    int code = 0;       // Ended
};

// One line, "\n" included: "convert 3 Movies\intro.bik", "progress 45 300", "skipped", "ended 0".
// Bytes of the name that would end or split the line (below 0x20) and '%' are written as %XX.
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
