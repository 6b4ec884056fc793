// Converts one movie with the conversion thread, uncompressed ("DIB " full frames, as the
// compressor chooser gives them), and prints the wall time, frames per second and the process's
// memory (committed and working set) sampled at every tenth of the frames.
//   convert_bench SOURCE.bik TARGET.avi
//   convert_bench --write-floor FILE   (1000 writes of 640x480x3 bytes: plain WriteFile, then
//                                       through a buffered mmio file as the AVI interface opens it)
//   convert_bench --avi-floor WIDTH HEIGHT FRAMES TARGET.avi
//       the AVI file interface calls of a conversion alone, without a movie: the same streams,
//       compressed stream and options, one write of a frame's pixels and one of 1/25 s of
//       22050 Hz 16-bit stereo sound per frame; prints its wall time
//   convert_bench --write-files COUNT BYTES FOLDER
//       COUNT files of BYTES each written by a plain loop (one CreateFile, WriteFile, CloseHandle
//       each); prints its wall time
//   convert_bench --open-close SOURCE.bik...
//       opens each movie with the Bink library as a conversion opens it, with its sound track,
//       and closes it again, once each in this one process
//   convert_bench --avi2-writer WIDTH HEIGHT FRAMES TARGET.avi
//       AVI 2.0 written by the converter's writer alone, without a movie: full frames of that size
//       and 1/25 s of 22050 Hz 16-bit stereo sound a frame, a write of each chunk
//   convert_bench --chunk-loop WIDTH HEIGHT FRAMES TARGET
//       a plain loop writing the same chunks (header and data) in the same sizes, one WriteFile
//       each, and nothing else
//   convert_bench --decode-only SOURCE.bik
//       the conversion's Bink calls and flip alone, without the AVI file interface; prints the time
//       of the decode (BinkDoFrame, BinkGetTrackData, BinkCopyToBuffer) and of the flip apart
#include <windows.h>
#include <mmsystem.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vfw.h>
#include <vector>
#include "AviLogic.h"
#include "AviSink.h"
#include "OpenDmlSink.h"
#include "AviTestSupport.h"
#include "BinkApi.h"
#include "ConversionWorker.h"
#include "TargetFile.h"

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

// 1000 writes of a 640x480 frame, plainly (WriteFile) or through a buffered mmio file as the AVI
// file interface writes; one a process, so that each is timed from the process's start to its exit.
static int WriteFloor(bool buffered, const char* path) {
    std::vector<char> frame(640 * 480 * 3, 7);
    DeleteFileA(path);
    if (!buffered) {
        HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 1;
        for (int i = 0; i < 1000; i++) {
            DWORD written = 0;
            WriteFile(file, frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr);
        }
        CloseHandle(file);
    } else {
        char name[MAX_PATH];
        lstrcpynA(name, path, sizeof name);
        HMMIO mmio = mmioOpenA(name, nullptr, MMIO_ALLOCBUF | MMIO_CREATE | MMIO_WRITE);
        if (!mmio) return 1;
        for (int i = 0; i < 1000; i++)
            mmioWrite(mmio, frame.data(), static_cast<LONG>(frame.size()));
        mmioClose(mmio, 0);
    }
    DeleteFileA(path);
    return 0;
}

// A plain loop writing count files of the given size into folder, one write each: the floor under
// an image sequence of that many frames.
static int WriteFiles(int count, int bytes, const char* folder) {
    std::vector<uint8_t> image(static_cast<size_t>(bytes), 0x3C);
    const double start = Seconds();
    for (int i = 0; i < count; i++) {
        char name[MAX_PATH * 2];
        snprintf(name, sizeof name, "%s\\plain_%04d.tga", folder, i);
        image[i % image.size()]++;
        HANDLE file =
            CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 1;
        DWORD written = 0;
        const BOOL ok = WriteFile(file, image.data(), static_cast<DWORD>(image.size()), &written, nullptr);
        CloseHandle(file);
        if (!ok || written != image.size()) return 1;
    }
    printf("seconds=%.3f\n", Seconds() - start);
    return 0;
}

// The calls the converter makes through the AVI file interface, in its order, with frames of the
// same size and sound of the same size, and nothing else.
static int AviFloor(int32_t width, int32_t height, int32_t frames, const char* path) {
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    std::vector<uint8_t> pixels(stride * height, 0x5A);
    std::vector<uint8_t> sound(22050 / 25 * 4, 0x33);
    double start = Seconds();
    AVIFileInit();
    PAVIFILE file = nullptr;
    PAVISTREAM video = nullptr, compressed = nullptr, audio = nullptr;
    if (AVIFileOpenA(&file, path, OF_CREATE | OF_WRITE, nullptr) != 0) return 1;
    AVISTREAMINFOA info = {};
    info.fccType = streamtypeVIDEO;
    info.dwScale = 1;
    info.dwRate = 25;
    info.rcFrame.right = width;
    info.rcFrame.bottom = height;
    if (AVIFileCreateStreamA(file, &video, &info) != 0) return 1;
    AVICOMPRESSOPTIONS options = FullFramesOptions();
    if (AVIMakeCompressedStream(&compressed, video, &options, nullptr) != 0) return 1;
    BITMAPINFOHEADER format = {};
    format.biSize = sizeof format;
    format.biWidth = width;
    format.biHeight = height;
    format.biPlanes = 1;
    format.biBitCount = 24;
    format.biSizeImage = stride * height;
    if (AVIStreamSetFormat(compressed, 0, &format, sizeof format) != 0) return 1;
    WAVEFORMATEX wave = {WAVE_FORMAT_PCM, 2, 22050, 22050 * 4, 4, 16, 18};
    AVISTREAMINFOA audioInfo = {};
    audioInfo.fccType = streamtypeAUDIO;
    audioInfo.dwScale = 4;
    audioInfo.dwRate = 22050 * 4;
    audioInfo.dwInitialFrames = 1;
    audioInfo.dwQuality = 0xFFFFFFFF;
    audioInfo.dwSampleSize = 4;
    if (AVIFileCreateStreamA(file, &audio, &audioInfo) != 0) return 1;
    if (AVIStreamSetFormat(audio, 0, &wave, sizeof wave) != 0) return 1;
    const LONG samples = static_cast<LONG>(sound.size() / 4);
    for (int32_t i = 0; i < frames; i++) {
        pixels[i % pixels.size()]++;
        AVIStreamWrite(compressed, i, 1, pixels.data(), static_cast<LONG>(pixels.size()), 0, nullptr,
                       nullptr);
        AVIStreamWrite(audio, i * samples, samples, sound.data(), static_cast<LONG>(sound.size()), 0, nullptr,
                       nullptr);
    }
    AVIStreamRelease(video);
    AVIStreamRelease(compressed);
    AVIStreamRelease(audio);
    AVIFileRelease(file);
    AVIFileExit();
    printf("seconds=%.3f\n", Seconds() - start);
    return 0;
}

// The chunks of a full-frame conversion: a frame's pixels and its sound, each with 8 bytes of
// room for its header before it and one after.
struct BenchChunks {
    std::vector<uint8_t> video, audio;
    uint32_t videoBytes, audioBytes;
    BenchChunks(int32_t width, int32_t height)
        : videoBytes(((static_cast<uint32_t>(width) * 3 + 3) & ~3u) * static_cast<uint32_t>(height)),
          audioBytes(22050 / 25 * 4) {
        video.assign(8 + videoBytes + 1, 0x5A);
        audio.assign(8 + audioBytes + 1, 0x33);
    }
};

static int Avi2Writer(int32_t width, int32_t height, int32_t frames, const char* path) {
    BenchChunks chunks(width, height);
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    HandleOutput out(file);
    OpenDmlVideo video;
    video.rate = 25;
    video.scale = 1;
    video.width = static_cast<uint32_t>(width);
    video.height = static_cast<uint32_t>(height);
    video.handler = 0;
    video.quality = 0;
    video.compressed = false;
    const DibHeader header = MakeDibHeader(video.width, video.height);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&header);
    video.format.assign(bytes, bytes + sizeof header);
    const PcmFormat pcm = MakePcmFormat(22050, 16, 2);
    OpenDmlAudio audio;
    bytes = reinterpret_cast<const uint8_t*>(&pcm);
    audio.format.assign(bytes, bytes + sizeof pcm);
    audio.samplesPerSec = 22050;
    audio.blockAlign = 4;
    OpenDmlWriter writer(out, video, &audio);
    uint32_t error = writer.Begin();
    for (int32_t i = 0; i < frames && !error; i++) {
        chunks.video[8 + i % chunks.videoBytes]++;
        error =
            writer.WriteFrame(&chunks.video[8], chunks.videoBytes, true, &chunks.audio[8], chunks.audioBytes);
    }
    if (!error) error = writer.Finish();
    CloseHandle(file);
    return error ? 1 : 0;
}

static int ChunkLoop(int32_t width, int32_t height, int32_t frames, const char* path) {
    BenchChunks chunks(width, height);
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    bool ok = true;
    for (int32_t i = 0; i < frames && ok; i++) {
        chunks.video[8 + i % chunks.videoBytes]++;
        DWORD written = 0;
        ok = WriteFile(file, chunks.video.data(), 8 + chunks.videoBytes, &written, nullptr) &&
             WriteFile(file, chunks.audio.data(), 8 + chunks.audioBytes, &written, nullptr);
    }
    CloseHandle(file);
    return ok ? 0 : 1;
}

// What the conversion thread does apart from its writes: the same calls in the same order into
// buffers of the same sizes, with the decode and the flip timed apart.
// flip: the frames flipped into a DIB too, as the AVI sink does.
static int DecodeOnly(const char* source, bool flip) {
    BinkSetSoundTrack(0, nullptr);
    HBINK movie = BinkOpen(source, BINK_NO_READ_THREAD | BINK_NO_SKIP | BINK_SND_TRACK);
    if (!movie) return 1;
    HBINKTRACK track = BinkOpenTrack(movie, 0);
    FrameBufferSizes sizes = {};
    if (!ComputeFrameBufferSizes(movie->width, movie->height, &sizes)) return 1;
    std::vector<uint8_t> pixels(sizes.pixelBytes), dib(sizes.dibBytes), audio(track ? track->maxSize + 1 : 1);
    double decode = 0, flipped = 0;
    const double start = Seconds();
    for (;;) {
        const double t0 = Seconds();
        BinkDoFrame(movie);
        if (track) BinkGetTrackData(track, audio.data());
        BinkCopyToBuffer(movie, pixels.data(), static_cast<int32_t>(movie->width * 3), movie->height, 0, 0,
                         BINK_SURFACE24);
        const double t1 = Seconds();
        if (flip) FlipIntoDib(pixels.data(), dib.data() + sizeof(BITMAPINFOHEADER), movie->width, movie->height);
        flipped += Seconds() - t1;
        decode += t1 - t0;
        if (movie->currentFrame >= movie->frameCount) break;
        BinkNextFrame(movie);
    }
    const double all = Seconds() - start;
    if (track) BinkCloseTrack(track);
    BinkClose(movie);
    printf("decode_seconds=%.3f\nflip_seconds=%.3f\nseconds=%.3f\n", decode, flipped, all);
    return 0;
}

static int OpenClose(int count, char** sources) {
    int opened = 0;
    for (int i = 0; i < count; i++) {
        BinkSetSoundTrack(0, nullptr);
        HBINK movie = BinkOpen(sources[i], BINK_NO_READ_THREAD | BINK_SND_TRACK);
        if (!movie) continue;
        if (HBINKTRACK track = BinkOpenTrack(movie, 0)) BinkCloseTrack(track);
        BinkClose(movie);
        opened++;
    }
    printf("opened=%d\n", opened);
    return opened == count ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "--open-close") == 0) return OpenClose(argc - 2, argv + 2);
    if (argc == 3 && strcmp(argv[1], "--decode-only") == 0) return DecodeOnly(argv[2], true);
    if (argc == 4 && strcmp(argv[1], "--decode-only") == 0 && strcmp(argv[3], "--no-flip") == 0)
        return DecodeOnly(argv[2], false);
    if (argc == 4 && strcmp(argv[1], "--write-floor") == 0 &&
        (strcmp(argv[2], "plain") == 0 || strcmp(argv[2], "mmio") == 0))
        return WriteFloor(strcmp(argv[2], "mmio") == 0, argv[3]);
    if (argc == 5 && strcmp(argv[1], "--write-files") == 0)
        return WriteFiles(atoi(argv[2]), atoi(argv[3]), argv[4]);
    if (argc == 6 && strcmp(argv[1], "--avi2-writer") == 0)
        return Avi2Writer(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), argv[5]);
    if (argc == 6 && strcmp(argv[1], "--chunk-loop") == 0)
        return ChunkLoop(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), argv[5]);
    if (argc == 6 && strcmp(argv[1], "--avi-floor") == 0)
        return AviFloor(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), argv[5]);
    if (argc != 3) {
        fprintf(stderr, "usage: convert_bench SOURCE.bik TARGET.avi\n");
        return 2;
    }
    ConversionJob conversionJob;
    ConversionWorker conversionWorker;
    // As the dialog makes it: the AVI file interface, or AVI 2.0 past its limit.
    ChosenAviSink sink(WidePath(argv[2]), FullFramesOptions(), true);
    conversionJob.sourcePath = argv[1];
    conversionJob.sink = &sink;
    std::atomic<int32_t>& progressPercent = conversionJob.progressPercent;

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
