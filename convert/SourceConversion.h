// One source of a batch converted, whatever the format: the checks of the source and of its
// target, the conversion thread run with its progress shown, and the result told. What differs
// by format (the sink, the refusals, the texts of what was kept) is in a small target object.
#pragma once

#include <windows.h>
#include <vfw.h>
#include <atomic>
#include <string>
#include "ConversionWorker.h"
#include "ConvertLogic.h"
#include "Progress.h"

enum class SourceEnd { Converted, Skipped, Failed, Stopped };

// How the console's stop reaches a conversion: asked is set by the control handler, cause says
// by what ("Ctrl+C").
struct StopSignal {
    const std::atomic<bool>* asked = nullptr;
    const char* (*cause)() = nullptr;
};

// What the sources of one batch share.
struct Batch {
    ConvertOptions options;
    AVICOMPRESSOPTIONS compress;
    Progress progress;
    TargetClaims claims; // the targets of the sources so far
    bool extensionWarned = false;
    StopSignal stop;
    // The process's one conversion at a time.
    ConversionJob* job = nullptr;
    ConversionWorker* worker = nullptr;
};

// Converts source as the batch's options say; *code is its exit code.
SourceEnd ConvertSource(Batch& batch, const std::string& source, int* code);
