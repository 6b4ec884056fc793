// How the images of a sequence are made from decoded frames, one format an encoder: PNG or TGA.
// The sequence writer keeps Prefix() bytes free in front of each frame's pixels and hands each
// frame to Encode on one of its threads, each with a worker number of its own. Builds on any
// system.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <memory>
#include <vector>
#include "SequenceLogic.h"

class ImageEncoder {
  public:
    virtual ~ImageEncoder() {}
    // Bytes in front of the pixels in each frame's buffer, for the encoder's own use.
    virtual size_t Prefix() const = 0;
    // The largest width and height the format holds.
    virtual uint32_t MostSide() const = 0;
    // Room for `workers` threads encoding at once; called before the first Encode.
    virtual void Start(unsigned workers) = 0;
    // The image of the frame in buffer (Prefix() bytes, then packed rows of width * 3 bytes, blue,
    // green, red, top row first): *image and *size, valid until the worker's next call. False when
    // memory runs out.
    virtual bool Encode(unsigned worker, uint8_t* buffer, uint32_t width, uint32_t height,
                        const uint8_t** image, size_t* size) = 0;
};

// PNG through stb_image_write (PngEncoder.h).
class PngImages : public ImageEncoder {
  public:
    size_t Prefix() const override { return 0; }
    // stb counts a PNG's bytes in an int.
    uint32_t MostSide() const override { return 0x7FFFFFF; }
    void Start(unsigned workers) override;
    bool Encode(unsigned worker, uint8_t* buffer, uint32_t width, uint32_t height, const uint8_t** image,
                size_t* size) override;

  private:
    std::vector<std::vector<uint8_t>> scratch, encoded; // a pair for each worker
};

// TGA: the header written into the prefix, the decoded rows as they are.
class TgaImages : public ImageEncoder {
  public:
    size_t Prefix() const override;
    // A TGA stores its size in 16 bits.
    uint32_t MostSide() const override { return 0xFFFF; }
    void Start(unsigned) override {}
    bool Encode(unsigned worker, uint8_t* buffer, uint32_t width, uint32_t height, const uint8_t** image,
                size_t* size) override;
};

// The encoder of an image format (Png or Tga); nullptr for any other.
std::unique_ptr<ImageEncoder> MakeImageEncoder(OutputFormat format);
