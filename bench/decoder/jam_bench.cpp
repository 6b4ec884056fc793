// Frame decoder speed: output bytes per second of decompressFrame beside the plain byte-at-a-time
// loop, on synthetic 320 x 240 scenes compressed in each copy mode: the scenes as mkjam makes them,
// and with a quarter of their pixels turned to noise (more literals, shorter copies).
#include "FrameDecompressor.h"
#include "JamWriter.h"
#include "ReferenceDecompress.h"

#include <chrono>
#include <cstdio>

// Both decoders share this signature, so one timing loop can drive either of them.
typedef int64_t (*DecodeFunction)(const uint8_t*, size_t, uint8_t*, size_t, int32_t, unsigned, const uint8_t*,
                                  size_t);

// A compressed frame kept with the picture it was encoded against, which the decoder needs again
// as its reference.
struct Frame {
    Bytes payload;
    Bytes previous;
};

// Decodes the whole list again and again until at least one second has passed, reading the clock
// once per pass so that it adds little to the time. Returns output bytes per second, or 0 as soon
// as a decode returns a negative count.
static double Measure(DecodeFunction decode, const std::vector<Frame>& frames, unsigned refMode,
                      size_t pixels, unsigned* checksum) {
    // The buffer has JamCopyOverrun bytes beyond the picture, and the decoder is told the full
    // size; the wanted output is still just pixels bytes.
    Bytes output(pixels + JamCopyOverrun);
    const auto start = std::chrono::steady_clock::now();
    size_t produced = 0;
    double seconds = 0;
    do {
        for (const Frame& f : frames) {
            int64_t n = decode(f.payload.data(), f.payload.size(), output.data(), output.size(),
                               int32_t(pixels), refMode, f.previous.data(), f.previous.size());
            if (n < 0) return 0;
            produced += pixels;
            *checksum += output[pixels / 2];
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (seconds < 1.0);
    return double(produced) / seconds;
}

int main() {
    const int width = 320, height = 240, count = 60;
    const size_t pixels = size_t(width) * height;
    // Takes one byte of each decoded frame and is printed at the end, so the decoding has a
    // visible result and cannot be optimized away.
    unsigned checksum = 0;
    for (int noisy = 0; noisy < 2; ++noisy)
        for (JamCopyMode mode : {JamSelfMode, JamPreviousMode}) {
            // Picture 0 serves only as a reference: 61 pictures give 60 frames, each encoded
            // against the one before.
            std::vector<Bytes> scene(count + 1, Bytes(pixels));
            // The seed restarts for each scene, so both copy modes compress the same noise.
            uint32_t state = 99;
            for (int i = 0; i <= count; ++i) {
                MakeSceneFrame(width, height, i, 11, scene[size_t(i)].data());
                // 76800 / 4 = 19200 random writes. Positions can repeat, so at most a quarter of
                // the pixels change.
                for (size_t n = noisy ? pixels / 4 : 0; n > 0; --n) {
                    state = state * 1103515245u + 12345u;
                    scene[size_t(i)][(state >> 8) % pixels] = uint8_t(state >> 24);
                }
            }
            std::vector<Frame> frames;
            size_t packed = 0;
            for (int i = 1; i <= count; ++i) {
                Frame f;
                f.previous = scene[size_t(i - 1)];
                f.payload = EncodeJamFrame(scene[size_t(i)].data(), pixels, mode, f.previous.data(), pixels);
                packed += f.payload.size();
                frames.push_back(f);
            }
            const unsigned refMode = mode == JamSelfMode ? 1 : 0;
            double fast = Measure(decompressFrame, frames, refMode, pixels, &checksum);
            double plain = Measure(ReferenceDecompress, frames, refMode, pixels, &checksum);
            printf("%-6s %-15s %dx%d, %d frames, payload %5.1f%% of the pixels: decompressFrame %7.1f MB/s, "
                   "plain loop %7.1f MB/s, ratio %.2fx\n",
                   noisy ? "noisy" : "scene", mode == JamSelfMode ? "self-reference" : "previous-frame",
                   width, height, count, 100.0 * double(packed) / double(pixels * count), fast / 1e6,
                   plain / 1e6, plain > 0 ? fast / plain : 0);
        }
    printf("(checksum %u)\n", checksum);
    return 0;
}
