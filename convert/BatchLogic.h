// The -j batch apart from the platform: the command line of a source's process, the lines it
// sends back, the batch's progress line and the choice of which source starts next. Builds on
// any system.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <functional>
#include <string>
#include <vector>

// text as one argument of a Windows command line, quoted when needed, so that the C runtime and
// CommandLineToArgvW give it back unchanged.
std::string CommandLineArgument(const std::string& text);

// The progress line of a -j batch: "2 running: intro.bik 45%, outro.bik 3%", every running
// source with its percent (-1: not known yet); cut to width characters when width is above 0.
std::string BatchProgressLine(const std::vector<std::string>& names, const std::vector<int>& percents,
                              int width);
// The line a source's process sends its batch: "progress DONE TOTAL"; false for any other line.
bool ParseProgressReport(const std::string& line, uint32_t* done, uint32_t* total);
// Its last line, "ended CODE"; false for any other line.
bool ParseEndReport(const std::string& line, int* code);

// A batch of sources run by up to `slots` processes at once. Sources start in their order; the
// batch's code is the highest of the codes that ended.
class ParallelSchedule {
  public:
    ParallelSchedule(size_t sources, size_t slots);
    // The source to start now, or -1 when none may start (all started, all slots busy, stopped,
    // or the next one is not ready by ready's answer, when given).
    int NextToStart(const std::function<bool(size_t)>& ready = nullptr);
    void Ended(size_t source, int exitCode);
    // No more sources start; those running go on to their end.
    void Stop() { stopped = true; }
    bool Finished() const { return running == 0 && (stopped || next == total); }
    size_t Running() const { return running; }
    size_t NotStarted() const { return total - next; }
    int ExitCode() const { return code; }

  private:
    size_t total, slots, next = 0, running = 0;
    bool stopped = false;
    int code = 0;
};

// The one rule by which a batch's sources share targets: a source may write its target unless an
// earlier source of the batch has taken the same one (its full path, as Windows compares them).
// A source takes its target once its own checks have passed, before it converts. The sequential
// batch asks when it comes to a source's target; the -j batch asks before it starts a source,
// and waits while an earlier source of the same target has not settled.
class TargetClaims {
  public:
    enum Answer { Free, Taken, NotYet };
    // A source's target, open until Claim or Drop; returns its entry.
    size_t Add(const std::string& source, const std::string& fullTarget);
    // The source of the entry took its target; or it ended without taking it.
    void Claim(size_t entry) { entries[entry].state = Claimed; }
    void Drop(size_t entry) { entries[entry].state = Dropped; }
    // May the entry's source write its target? Taken names in *holder the earlier source that
    // took it; NotYet says that an earlier source of the same target has not settled yet.
    Answer MayWrite(size_t entry, std::string* holder) const;

  private:
    enum State { Open, Claimed, Dropped };
    struct Entry {
        std::string source, fullTarget;
        State state;
    };
    std::vector<Entry> entries;
};
