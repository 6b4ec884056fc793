// -j: the sources of a batch converted by up to N processes of this program at once, one source
// each (the Bink library promises nothing about two movies decoded at once in one process).
// Their messages come through here line by line. They run in process groups of their own, so a
// Ctrl+C never reaches one before its handler is set (the system would end it at once); this
// process passes the stop on through an event each watches, and each stops as a single
// conversion does.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include "ConvertLogic.h"

// Runs the batch; stopAsked is set by the console control handler. Returns the batch's exit code.
// summary: print the batch's summary line at the end.
// How the batch shows the progress of its running sources: show writes the line in place, clear
// takes it away before other output (both called with the batch's output held). Empty: none.
struct BatchDisplay {
    std::function<void(const std::string&)> show;
    std::function<void()> clear;
    int width = 0;
};

int RunParallelBatch(const ConvertOptions& options, const std::atomic<bool>& stopAsked,
                     const std::atomic<unsigned long>& stopCause, const BatchDisplay& display, bool summary);

// Passes a stop on to the processes of a running batch at once (safe in a console handler).
void PassBatchStop(unsigned long cause);

// In a process started by a batch: calls stop(CTRL_C_EVENT or CTRL_BREAK_EVENT) on a thread of its
// own when the batch passes a stop on (events as options.stopEvents names them). False when the
// text names no events.
bool WatchBatchStop(const std::string& events, void (*stop)(unsigned long cause));
