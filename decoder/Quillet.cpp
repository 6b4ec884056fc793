// Quillet: decodes a Blood Omen .JAM video into numbered TGA images in the current directory.
#include "JamFile.h"
#include "QuilletConsole.h"
#include "TgaImage.h"
#include "Version.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

static const char UsageText[] = "Blood Omen: Legacy of Kain .JAM video decoder (test) by Velmorn\n\n"
                                "Usage: Quillet <filename.jam> [options]\n"
                                "Options:\n"
                                "    /24 - true-color output (8-bit paletted by default)";

// Set by main before the walk, to an object on main's own stack. ShowProgress uses it unchecked,
// so no chunk may be read before it is set.
static ProgressPacer* Progress;

// Does not return. exit leaves main's locals undestroyed, so the pacer behind Progress can still
// be asked whether a progress line is open and needs ending first.
static void stopWithError(const char* message, const std::string& file, const std::string& cause) {
    fputs(QuilletErrorText(Progress && Progress->LineOpen(), message, file, cause).c_str(), stdout);
    fflush(stdout);
    exit(1);
}

struct ImageOutput {
    std::string baseName;
    std::string inputName;
    bool trueColour = false;
    uint8_t header[TgaHeaderSize];
};

static long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

static void ShowProgress(void*, int frameNumber, int frameCount) {
    std::string line = Progress->Update(frameNumber, frameCount, NowMs());
    if (!line.empty()) fputs(line.c_str(), stdout);
}

static void WriteFrameImage(void* context, int frameIndex, uint8_t* indices, size_t count,
                            const uint8_t* palette) {
    const ImageOutput& output = *static_cast<const ImageOutput*>(context);
    uint8_t* pixels = nullptr;
    if (output.trueColour) {
        // The product is taken in 64 bits and tested before malloc: a count of 2147483647 needs
        // 6442450941 bytes of pixels, which would wrap in a 32-bit size_t.
        if (uint64_t(count) * 3 > SIZE_MAX - TgaHeaderSize ||
            !(pixels = static_cast<uint8_t*>(malloc(TgaHeaderSize + count * 3))))
            stopWithError("out of memory!", output.inputName, strerror(ENOMEM));
    }
    size_t size = LayOutTgaImage(output.header, palette, indices, count, output.trueColour, pixels);
    // Paletted images are written straight from the frame's block, starting in the room that main
    // reserved through roomBefore. The walk keeps the indices as the source for later frames'
    // copies, so they must stay unchanged.
    const uint8_t* image = output.trueColour ? pixels : indices - TgaIndexedPrefix;
    std::string name = FrameFileName(output.baseName, frameIndex);
    errno = 0;
    bool written = WriteTgaFile(name, image, size);
    // Saved before free can change it; zero means no known cause, and the error text then ends at
    // the file name.
    int cause = errno;
    free(pixels);
    if (!written) {
        std::string message = "cannot write " + name + "!";
        stopWithError(message.c_str(), name, cause ? strerror(cause) : "");
    }
}

int main(int argc, char** argv) {
    switch (ClassifyQuilletArguments(argc, argv)) {
    case QuilletRequest::Usage:
        printf("%s\n", UsageText);
        return 0;
    case QuilletRequest::Version:
        printf("Quillet %s\n", LUMERIN_VERSION_TEXT);
        return 0;
    case QuilletRequest::Decode:
        break;
    }
    ProgressPacer progress(isatty(fileno(stdout)) != 0);
    Progress = &progress;
    ImageOutput output;
    output.baseName = JamBaseName(argv[1]);
    output.inputName = argv[1];

    JamInput in;
    in.file = fopen(argv[1], "rb");
    if (!in.file) stopWithError("cannot open file!", output.inputName, strerror(errno));
    // Chunks are read one after the other: fewer, larger reads.
    static char inputBuffer[1 << 16];
    // Must come before the first read. The buffer is static so that it outlives the stream even
    // when exit closes the file.
    setvbuf(in.file, inputBuffer, _IOFBF, sizeof inputBuffer);
    JamFileHeader header;
    if (!ReadJamFileHeader(in, header)) {
        // A failed read is tested first, then a short one; with neither flag set, all 16 bytes
        // arrived and the magic was wrong.
        std::string cause = ferror(in.file) ? strerror(errno)
                            : feof(in.file) ? "shorter than a JAM header (16 bytes)"
                                            : "no JAM signature at its start";
        stopWithError("definitely not a JAM!", output.inputName, cause);
    }
    printf("File info: %dx%d, %d frames\n", header.width, header.height, header.frameCount);

    output.trueColour = argc > 2 && strcmp(argv[2], "/24") == 0;
    BuildTgaHeader(output.header, header.width, header.height, output.trueColour);

    JamFrameSink sink;
    sink.context = &output;
    sink.chunkRead = ShowProgress;
    sink.frameDecoded = WriteFrameImage;
    sink.roomBefore = TgaIndexedPrefix;
    JamWalkResult result;
    if (!WalkJamChunks(in, header, sink, result)) {
        std::string cause;
        if (ferror(in.file)) {
            cause = strerror(errno);
        } else {
            char where[48];
            // The position just after the last bytes read, not the start of the bad chunk: a first
            // chunk with a chunkSize of 8 gives 32, the two 16-byte headers.
            snprintf(where, sizeof where, "at byte %ld", ftell(in.file));
            cause = where;
        }
        stopWithError(result.message, output.inputName, cause);
    }

    // The trailing spaces wipe what a longer console progress line left behind, since that line
    // ended in a carriage return only.
    printf("Frames decoded: %d         \n", header.frameCount);
    fclose(in.file);
    return 0;
}
