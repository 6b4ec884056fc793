/*
 * Turns decoded frames into PNG or TGA images in memory, PNG through buffers kept for each worker
 * and TGA inside the frame's own buffer, with MakeImageEncoder choosing between them.
 */
#include "ImageEncoder.h"

#include "PngEncoder.h"
#include "TgaHeader.h"

void PngImages::Start(unsigned workers) {
    // At least one pair, so worker 0 has its buffers even when no threads are used.
    scratch.assign(workers ? workers : 1, std::vector<uint8_t>());
    encoded.assign(workers ? workers : 1, std::vector<uint8_t>());
}

bool PngImages::Encode(unsigned worker, uint8_t* buffer, uint32_t width, uint32_t height,
                       const uint8_t** image, size_t* size) {
    std::vector<uint8_t>& png = encoded[worker];
    if (!EncodePng(buffer, width, height, &scratch[worker], &png)) return false;
    *image = png.data();
    *size = png.size();
    return true;
}

size_t TgaImages::Prefix() const {
    return TgaHeaderSize;
}

bool TgaImages::Encode(unsigned, uint8_t* buffer, uint32_t width, uint32_t height, const uint8_t** image,
                       size_t* size) {
    // The header fills the room Prefix reserved, so the image is the buffer itself, uncopied: 640
    // by 480 gives 921600 bytes plus the header.
    BuildTgaHeader(buffer, static_cast<int32_t>(width), static_cast<int32_t>(height), true);
    *image = buffer;
    *size = TgaHeaderSize + static_cast<size_t>(width) * height * 3;
    return true;
}

std::unique_ptr<ImageEncoder> MakeImageEncoder(OutputFormat format) {
    if (format == OutputFormat::Png) return std::unique_ptr<ImageEncoder>(new PngImages);
    if (format == OutputFormat::Tga) return std::unique_ptr<ImageEncoder>(new TgaImages);
    return nullptr;
}
