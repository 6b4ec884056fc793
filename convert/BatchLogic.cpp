/*
 * Holds the decisions of a parallel batch as plain text handling and bookkeeping; it starts no
 * process and takes no lock. ParallelSchedule hands out source indexes in order and counts those
 * running, while TargetClaims tells whether an earlier source stands in the way of a target. The
 * parsers read the lines a source's process reports.
 */
#include "BatchLogic.h"

#include <stdio.h>
#include "ConvertLogic.h"

std::string CommandLineArgument(const std::string& text) {
    if (!text.empty() && text.find_first_of(" \t\n\v\"") == std::string::npos) return text;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : text) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        // Backslashes count only in front of a quote: there they are doubled, and the quote escaped.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

std::string BatchProgressLine(const std::vector<std::string>& names, const std::vector<int>& percents,
                              int width) {
    std::string line = std::to_string(names.size()) + " running:";
    for (size_t i = 0; i < names.size(); i++) {
        line += (i ? ", " : " ") + names[i];
        if (i < percents.size() && percents[i] >= 0) line += " " + std::to_string(percents[i]) + "%";
    }
    if (width > 3 && line.size() > static_cast<size_t>(width)) line = line.substr(0, width - 3) + "...";
    return line;
}

bool ParseProgressReport(const std::string& line, uint32_t* done, uint32_t* total) {
    unsigned long d = 0, t = 0;
    char end = 0;
    // The %c catches whatever follows the numbers: a line end or nothing passes, "progress 5 10x"
    // does not. The outputs are written only on success.
    if (sscanf(line.c_str(), "progress %lu %lu%c", &d, &t, &end) < 2 || (end && end != '\r' && end != '\n'))
        return false;
    *done = static_cast<uint32_t>(d);
    *total = static_cast<uint32_t>(t);
    return true;
}

bool ParseEndReport(const std::string& line, int* code) {
    int value = 0;
    char end = 0;
    if (sscanf(line.c_str(), "ended %d%c", &value, &end) < 1 || (end && end != '\r' && end != '\n'))
        return false;
    *code = value;
    return true;
}

// With 0 slots nothing could ever start, so at least one is kept.
ParallelSchedule::ParallelSchedule(size_t sources, size_t slots) : total(sources), slots(slots ? slots : 1) {}

int ParallelSchedule::NextToStart(const std::function<bool(size_t)>& ready) {
    if (stopped || next >= total || running >= slots) return -1;
    // Only the next source is asked about; one that is not ready holds back those after it, which
    // keeps the order.
    if (ready && !ready(next)) return -1;
    running++;
    return static_cast<int>(next++);
}

void ParallelSchedule::Ended(size_t, int exitCode) {
    // Each index NextToStart gives out needs one Ended call, or its slot stays busy and Finished
    // stays false.
    if (running > 0) running--;
    if (exitCode > code) code = exitCode;
}

size_t TargetClaims::Add(const std::string& source, const std::string& fullTarget) {
    entries.push_back(Entry{source, fullTarget, Open});
    return entries.size() - 1;
}

TargetClaims::Answer TargetClaims::MayWrite(size_t entry, std::string* holder) const {
    // Only earlier entries matter, and the first one with the same target that was not dropped
    // decides. *holder is set for Taken alone.
    for (size_t i = 0; i < entry && i < entries.size(); i++) {
        if (entries[i].state == Dropped || !SameWindowsPath(entries[i].fullTarget, entries[entry].fullTarget))
            continue;
        if (entries[i].state == Open) return NotYet;
        *holder = entries[i].source;
        return Taken;
    }
    return Free;
}
