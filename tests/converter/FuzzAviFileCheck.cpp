// Fuzz target over the AVI file check: any bytes are judged without reading outside them, and a
// cut-back that is planned gives a file that the check finds whole, with the frames it promised.
#include "AviFileCheck.h"

#include <stdlib.h>
#include <string.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AviMemoryBytes file(data, size);
    const AviFileFacts facts = CheckAviFile(file);
    if (facts.whole && facts.videoFrames > facts.indexEntries) abort();
    AviCutBack plan;
    if (!PlanAviCutBack(file, 0xFFFFFFFF, &plan)) return 0;
    if (plan.end > size) abort();
    std::vector<uint8_t> mended(data, data + plan.end);
    mended.insert(mended.end(), plan.index.begin(), plan.index.end());
    for (const AviCutBack::Word& w : plan.words) {
        if (w.offset + 4 > plan.end) abort(); // header fields lie before the cut
        for (int i = 0; i < 4; i++)
            mended[w.offset + i] = static_cast<uint8_t>(w.value >> (8 * i));
    }
    AviMemoryBytes result(mended.data(), mended.size());
    const AviFileFacts after = CheckAviFile(result);
    if (!after.whole || after.videoFrames != plan.videoFrames) abort();
    return 0;
}
