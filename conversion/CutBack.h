// The end of an AVI conversion's temporary file, the same steps for an AVI 1.0 file (AviSink) and
// an AVI 2.0 one (OpenDmlSink): cut back to its last whole frame when it is not whole, each with
// its format's plan, and then put in place or left.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <vector>
#include "AviFileCheck.h"
#include "AviSink.h"

// Cuts the file at end, writes tail there and the words in place, and flushes; 0 or the system's
// error. The cut comes first: it frees the room the tail then takes.
DWORD CarryOutCutBack(HANDLE handle, uint64_t end, const std::vector<uint8_t>& tail,
                      const std::vector<AviCutBack::Word>& words);

// What becomes of a closed temporary file once MakeWhole has answered for it (kept, with frames).
// It goes when MakeWhole could not keep it, or when it holds no frame unless keepEmpty and there
// was no failure (report.removed says which), and when the conversion did not finish (every one
// of wanted frames, no failure) and a file has the target's name, which stays (earlierKept).
// Otherwise it takes the target's name (report.kept), or, when the name cannot be given, stays
// under its temporary name (Replace). False when the caller is to remove the temporary file.
bool PlaceTemporaryFile(TargetHold& hold, const std::wstring& temporary, const std::wstring& target,
                        bool kept, uint32_t frames, uint32_t wanted, bool keepEmpty, SinkReport& report);

// Frames a reader gets from the closed file, which is cut back to its last whole frame when it
// is not whole; false when not even that can be done. Format gives the plan's type (Plan), the
// file's facts (Check), the plan of a cut to at most some frames (PlanCut) and the bytes the plan
// writes at its end (Tail).
template <class Format>
bool MakeWhole(HANDLE handle, bool whole, const Format& format, uint32_t* frames, DWORD* error) {
    if (whole) {
        HandleBytes bytes(handle);
        *frames = format.Check(bytes).videoFrames;
        return true;
    }
    uint32_t most = 0xFFFFFFFF;
    for (int attempt = 0; attempt < 3; attempt++) {
        HandleBytes bytes(handle);
        typename Format::Plan plan;
        if (!format.PlanCut(bytes, most, &plan)) return false;
        const std::vector<uint8_t>& tail = Format::Tail(plan);
        const DWORD failed = CarryOutCutBack(handle, plan.end, tail, plan.words);
        if (!failed) {
            HandleBytes mended(handle);
            const auto facts = format.Check(mended);
            *frames = facts.videoFrames;
            return facts.whole;
        }
        if (!*error) *error = failed;
        if (plan.videoFrames == 0) return false;
        // No room for the index: as many frames fewer as free room for it, and some to spare.
        const uint64_t perFrame = plan.end / plan.videoFrames + 1;
        const uint64_t drop = (tail.size() + (64u << 10)) / perFrame + 1;
        most = plan.videoFrames > drop ? static_cast<uint32_t>(plan.videoFrames - drop) : 0;
    }
    return false;
}
