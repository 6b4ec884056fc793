// Converts one movie with the conversion thread, uncompressed ("DIB " full frames, as the
// compressor chooser gives them), and prints the wall time, frames per second and the process's
// memory (committed and working set) sampled at every tenth of the frames.
//   convert_bench SOURCE.bik TARGET.avi
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <vector>
#include "converter/ConversionWorker.h"

struct MemorySample {
    SIZE_T committed; // PagefileUsage: the process's committed private memory
    SIZE_T workingSet;
};

static MemorySample SampleMemory() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return MemorySample{counters.PagefileUsage, counters.WorkingSetSize};
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: convert_bench SOURCE.bik TARGET.avi\n");
        return 2;
    }
    conversionJob.sourcePath = argv[1];
    conversionJob.targetPath = argv[2];
    AVICOMPRESSOPTIONS& options = conversionJob.videoOptions;
    options.fccType = streamtypeVIDEO;
    options.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
    options.dwKeyFrameEvery = 0xFFFFFFFF;
    options.dwQuality = 0xFFFFFFFF;
    options.dwBytesPerSecond = 300 * 1024;
    options.dwFlags = AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE;

    LARGE_INTEGER frequency, begin, end;
    QueryPerformanceFrequency(&frequency);
    const MemorySample before = SampleMemory();
    QueryPerformanceCounter(&begin);
    if (!conversionWorker.Start(conversionJob)) return 1;
    // Memory at every tenth of the progress, after the first frames.
    std::vector<MemorySample> samples;
    int32_t nextMark = 10;
    while (progressPercent.load() < 100 && conversionJob.result.load() == 0) {
        if (progressPercent.load() >= nextMark) {
            samples.push_back(SampleMemory());
            nextMark += 10;
        }
        Sleep(5);
    }
    conversionWorker.Stop();
    QueryPerformanceCounter(&end);
    const int32_t result = conversionJob.result.load();
    if (result != 0) {
        printf("result=%ld\n", static_cast<long>(result));
        return 1;
    }
    const double seconds = static_cast<double>(end.QuadPart - begin.QuadPart) / frequency.QuadPart;
    printf("seconds=%.3f\n", seconds);
    printf("committed_kb_before=%lu\n", static_cast<unsigned long>(before.committed / 1024));
    printf("committed_kb_by_tenth=");
    for (size_t i = 0; i < samples.size(); i++)
        printf("%s%lu", i ? "," : "", static_cast<unsigned long>(samples[i].committed / 1024));
    printf("\nworking_set_kb_by_tenth=");
    for (size_t i = 0; i < samples.size(); i++)
        printf("%s%lu", i ? "," : "", static_cast<unsigned long>(samples[i].workingSet / 1024));
    printf("\n");
    return 0;
}
