// Fuzz target over the AVI 2.0 check: any bytes are judged without reading outside them, and a
// cut-back that is planned gives a file that the check finds whole, with the frames it promised.
#include "OpenDmlCheck.h"

#include <stdlib.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AviMemoryBytes file(data, size);
    const OpenDmlFacts facts = CheckOpenDmlFile(file);
    if (facts.whole && (facts.riffChunks == 0 || facts.videoFrames > size / 8)) abort();
    // The last byte picks a bound on the frames kept, so that cuts further back are tried too.
    const uint32_t most = size > 0 && data[size - 1] < 16 ? data[size - 1] : 0xFFFFFFFF;
    OpenDmlCutBack plan;
    if (!PlanOpenDmlCutBack(file, most, nullptr, &plan)) return 0;
    if (plan.end > size || plan.videoFrames > most) abort();
    std::vector<uint8_t> mended(data, data + plan.end);
    mended.insert(mended.end(), plan.tail.begin(), plan.tail.end());
    for (const AviCutBack::Word& w : plan.words) {
        if (w.offset + 4 > plan.end) abort(); // header fields lie before the cut
        for (int i = 0; i < 4; i++)
            mended[w.offset + i] = static_cast<uint8_t>(w.value >> (8 * i));
    }
    AviMemoryBytes result(mended.data(), mended.size());
    const OpenDmlFacts after = CheckOpenDmlFile(result);
    if (!after.whole || after.videoFrames != plan.videoFrames || after.riffChunks != plan.riffChunks) abort();
    return 0;
}
