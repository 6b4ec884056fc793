// -j: the sources of a batch converted by up to N processes of this program at once, one source
// each (the Bink library promises nothing about two movies decoded at once in one process).
// Their messages come through here line by line; Ctrl+C reaches them through the console they
// share with this process, and each stops as a single conversion does.
#pragma once

#include <atomic>
#include <string>
#include "ConvertLogic.h"

// Runs the batch; stopAsked is set by the console control handler. Returns the batch's exit code.
// summary: print the batch's summary line at the end.
int RunParallelBatch(const ConvertOptions& options, const std::atomic<bool>& stopAsked, bool summary);
