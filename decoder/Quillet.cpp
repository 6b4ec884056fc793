// Quillet: decodes a Blood Omen .JAM video into numbered TGA images in the current directory.
#include "JamFile.h"
#include "TgaImage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static const char UsageText[] = "Blood Omen: Legacy of Kain .JAM video decoder (test) by Velmorn\n\n"
                                "Usage: Quillet <filename.jam> [options]\n"
                                "Options:\n"
                                "    /24 - true-color output (8-bit paletted by default)";

// Ends the process with exit code 1, so code after a call to it may rely on the tested condition,
// such as in.file being non-null.
static void stopWithError(const char* message) {
    printf("ERROR: %s\n", message);
    fflush(stdout);
    exit(1);
}

// Passed to the walk as its context and handed back with each decoded frame; the header is built
// once and reused for every image.
struct ImageOutput {
    std::string baseName;
    bool trueColour = false;
    uint8_t header[TgaHeaderSize];
};

// Called for each chunk, so a palette chunk shows the same number as the frame after it. The
// carriage return lets the next line overwrite this one.
static void ShowProgress(void*, int frameNumber, int frameCount) {
    printf("Decoding frame %d/%d\r", frameNumber, frameCount);
}

static void WriteFrameImage(void* context, int frameIndex, uint8_t* indices, size_t count,
                            const uint8_t* palette) {
    const ImageOutput& output = *static_cast<const ImageOutput*>(context);
    uint8_t* pixels = nullptr;
    // In 8-bit mode pixels stays null, and the free below does nothing.
    if (output.trueColour) {
        if (uint64_t(count) * 3 > SIZE_MAX - TgaHeaderSize ||
            !(pixels = static_cast<uint8_t*>(malloc(TgaHeaderSize + count * 3))))
            stopWithError("out of memory!");
    }
    size_t size = LayOutTgaImage(output.header, palette, indices, count, output.trueColour, pixels);
    // The 8-bit image starts at the front of the frame's own block, so this pointer is valid
    // because main sets roomBefore to TgaIndexedPrefix.
    const uint8_t* image = output.trueColour ? pixels : indices - TgaIndexedPrefix;
    std::string name = FrameFileName(output.baseName, frameIndex);
    bool written = WriteTgaFile(name, image, size);
    free(pixels);
    if (!written) {
        std::string message = "cannot write " + name + "!";
        stopWithError(message.c_str());
    }
}

int main(int argc, char** argv) {
    if (argc < 2) {
        printf("%s\n", UsageText);
        return 0;
    }
    ImageOutput output;
    output.baseName = JamBaseName(argv[1]);

    JamInput in;
    in.file = fopen(argv[1], "rb");
    if (!in.file) stopWithError("cannot open file!");
    // Chunks are read one after the other: fewer, larger reads.
    static char inputBuffer[1 << 16];
    // Must come before the first read. The buffer is static because the stream may still be open
    // when exit closes it.
    setvbuf(in.file, inputBuffer, _IOFBF, sizeof inputBuffer);
    JamFileHeader header;
    if (!ReadJamFileHeader(in, header)) stopWithError("definitely not a JAM!");
    printf("File info: %dx%d, %d frames\n", header.width, header.height, header.frameCount);

    // Needed before BuildTgaHeader, whose header depends on the colour mode.
    output.trueColour = argc > 2 && strcmp(argv[2], "/24") == 0;
    BuildTgaHeader(output.header, header.width, header.height, output.trueColour);

    JamFrameSink sink;
    sink.context = &output;
    sink.chunkRead = ShowProgress;
    sink.frameDecoded = WriteFrameImage;
    sink.roomBefore = TgaIndexedPrefix;
    JamWalkResult result;
    if (!WalkJamChunks(in, header, sink, result)) stopWithError(result.message);

    // The trailing spaces cover what is left of the longer progress line.
    printf("Frames decoded: %d         \n", header.frameCount);
    fclose(in.file);
    return 0;
}
