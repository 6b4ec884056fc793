// Converts one movie with the conversion thread, uncompressed ("DIB " full frames, as the
// compressor chooser gives them), and prints the wall time, frames per second and the process's
// memory (committed and working set) sampled at every tenth of the frames.
//   convert_bench SOURCE.bik TARGET.avi
//   convert_bench --write-floor FILE   (1000 writes of 640x480x3 bytes: plain WriteFile, then
//                                       through a buffered mmio file as the AVI interface opens it)
#include <windows.h>
#include <mmsystem.h>
#include <psapi.h>
#include <stdio.h>
#include <string.h>
#include <vector>
#include "converter/ConversionWorker.h"
#include "AviTestSupport.h"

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

static double Seconds() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / frequency.QuadPart;
}

static int WriteFloor(const char* path) {
    std::vector<char> frame(640 * 480 * 3, 7);
    DeleteFileA(path);
    double start = Seconds();
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    for (int i = 0; i < 1000; i++) {
        DWORD written = 0;
        WriteFile(file, frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr);
    }
    CloseHandle(file);
    const double plain = Seconds() - start;
    DeleteFileA(path);
    start = Seconds();
    char name[MAX_PATH];
    lstrcpynA(name, path, sizeof name);
    HMMIO mmio = mmioOpenA(name, nullptr, MMIO_ALLOCBUF | MMIO_CREATE | MMIO_WRITE);
    if (!mmio) return 1;
    for (int i = 0; i < 1000; i++)
        mmioWrite(mmio, frame.data(), static_cast<LONG>(frame.size()));
    mmioClose(mmio, 0);
    const double buffered = Seconds() - start;
    DeleteFileA(path);
    printf("writefile_seconds=%.3f\nmmio_seconds=%.3f\n", plain, buffered);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "--write-floor") == 0) return WriteFloor(argv[2]);
    if (argc != 3) {
        fprintf(stderr, "usage: convert_bench SOURCE.bik TARGET.avi\n");
        return 2;
    }
    conversionJob.sourcePath = argv[1];
    conversionJob.targetPath = argv[2];
    conversionJob.videoOptions = FullFramesOptions();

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
