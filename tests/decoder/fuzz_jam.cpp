// libFuzzer: one JAM file in memory through the whole walk, the decoder and the TGA output.
#include "JamFile.h"
#include "TgaImage.h"

#include <vector>

namespace {

struct Output {
    bool trueColour;
    uint8_t header[TgaHeaderSize];
    std::vector<uint8_t> pixels;
    unsigned sum = 0;
};

// Receives a decoded frame from the walk and adds the bytes of its finished image to out.sum. True
// colour needs a separate buffer of three bytes a pixel after the header; an indexed image is read
// in place, starting TgaIndexedPrefix bytes before the indices, so sink.roomBefore must leave that
// room.
void TakeFrame(void* context, int, uint8_t* indices, size_t count, const uint8_t* palette) {
    Output& out = *static_cast<Output*>(context);
    if (out.trueColour) out.pixels.resize(TgaHeaderSize + 3 * count);
    size_t size = LayOutTgaImage(out.header, palette, indices, count, out.trueColour, out.pixels.data());
    const uint8_t* image = out.trueColour ? out.pixels.data() : indices - TgaIndexedPrefix;
    // Touch every byte of the image.
    for (size_t i = 0; i < size; ++i)
        out.sum += image[i];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    JamInput in;
    in.data = data;
    in.size = size;
    JamFileHeader header;
    if (!ReadJamFileHeader(in, header)) return 0;
    Output out;
    // Bit 8 of the frame count picks the output format, so the input itself reaches both layouts:
    // 256 gives true colour, 255 gives indexed.
    out.trueColour = header.frameCount & 0x100;
    BuildTgaHeader(out.header, header.width, header.height, out.trueColour);
    JamFrameSink sink;
    sink.context = &out;
    sink.frameDecoded = TakeFrame;
    sink.roomBefore = TgaIndexedPrefix;
    JamWalkResult result;
    // A walk that fails must also leave a message.
    if (!WalkJamChunks(in, header, sink, result) && result.message[0] == 0) __builtin_trap();
    if (result.framesDecoded < 0 || in.pos > size) __builtin_trap();
    return 0;
}
