// Writes JAM files: file header, palette chunks and frame chunks compressed by a small greedy LZ
// encoder in either copy mode. Also makes the synthetic scenes (moving shapes over shaded
// bands, with some noise) that the tests, the benchmarks and the demo use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

typedef std::vector<uint8_t> Bytes;

// Item-level payload builder: flag words are placed and filled as items are added.
class JamItemWriter {
  public:
    void Literal(uint8_t value);
    // length 3..34, offset 0..2047 as stored in the token.
    void Copy(unsigned length, unsigned offset);
    // Raw bytes behind the items, for damaged payloads.
    void Raw(const Bytes& bytes);
    const Bytes& Payload() const { return payload; }
    size_t Items() const { return items; }

  private:
    Bytes payload;
    size_t flagAt = 0;
    size_t items = 0;
};

enum JamCopyMode { JamSelfMode = 1, JamPreviousMode = 0 };

// Compresses frame[0, size) against itself or against previous[0, previousSize).
Bytes EncodeJamFrame(const uint8_t* frame, size_t size, JamCopyMode mode, const uint8_t* previous,
                     size_t previousSize);

void AppendJamFileHeader(Bytes& file, int32_t width, int32_t height, int32_t frameCount);
// rgb: 256 red, green, blue triplets.
void AppendJamPaletteChunk(Bytes& file, const uint8_t rgb[768]);
void AppendJamChunk(Bytes& file, uint32_t type, uint32_t refMode, int32_t decodedSize, const Bytes& payload);

void MakeScenePalette(uint32_t seed, uint8_t rgb[768]);
void MakeSceneFrame(int width, int height, int frameIndex, uint32_t seed, uint8_t* frame);

struct JamMovieOptions {
    int width = 64;
    int height = 48;
    int frames = 8;
    int mode = -1;        // JamSelfMode, JamPreviousMode, or -1: the smaller of the two per frame
    int paletteEvery = 0; // a palette chunk before frame 0 and every so many frames; 0: only before frame 0
    bool noPalette = false;
    uint32_t seed = 1;
};

// A whole movie; frames and palettes (rgb) receive what a decoder should give back.
Bytes MakeJamMovie(const JamMovieOptions& options, std::vector<Bytes>* frames = nullptr,
                   std::vector<Bytes>* framePalettes = nullptr);
