// The stand-in library's movie container: a fixed header, the frames (raw 24-bit pixels, each
// followed by its PCM audio), and, for movies with sound, a table of each frame's audio byte
// count at the end of the file. The layout is described in docs/movie-container.md.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

const uint32_t MOVIE_HEADER_SIZE = 40;
const uint32_t MOVIE_VERSION = 1;

// Limits checked on open; a header beyond them is refused.
const uint32_t MOVIE_MAX_SIDE = 8192;
const uint32_t MOVIE_MAX_PIXELS = 16u * 1024 * 1024;
const uint32_t MOVIE_MAX_FRAMES = 1000000;
const uint32_t MOVIE_MAX_AUDIO_RATE = 768000;
const uint32_t MOVIE_MAX_FRAME_AUDIO = 4u * 1024 * 1024;

struct MovieHeader {
    uint32_t width;
    uint32_t height;
    uint32_t frameCount;
    uint32_t rateNum;
    uint32_t rateDiv;
    uint32_t audioRate; // 0: no audio track
    uint32_t audioBits; // 8 (unsigned) or 16 (signed), little-endian
    uint32_t audioChannels;
};

// Random access to the bytes of a movie file.
struct ByteSource {
    void* context;
    uint64_t size;
    bool (*readAt)(void* context, uint64_t offset, void* dest, size_t count);
};

struct MovieLayout {
    MovieHeader header;
    uint32_t frameBytes;    // width * height * 3
    uint32_t maxAudioBytes; // the most audio bytes of one frame
    // Start of each frame's audio counted from the first frame's audio, frameCount + 1 entries;
    // null for a movie without sound.
    uint64_t* audioStart;
};

struct FrameLocation {
    uint64_t offset; // of the pixels; the audio follows them
    uint32_t videoBytes;
    uint32_t audioBytes;
};

uint32_t AudioBlockAlign(const MovieHeader& header);

// Checks the header against the limits and the real size of the data, then reads the audio
// table. Allocates nothing the data does not hold. False for anything that is not a whole,
// well-formed movie.
bool ReadMovieLayout(const ByteSource& source, MovieLayout& layout);
void ReleaseMovieLayout(MovieLayout& layout);

// index from 0; index must be below the frame count.
FrameLocation LocateFrame(const MovieLayout& layout, uint32_t index);

// A ByteSource over a stdio stream opened in binary mode; size from seeking to the end.
bool FileByteSource(FILE* file, ByteSource& source);
// A ByteSource over bytes in memory (the bytes must outlive it).
struct MemoryBytes {
    const uint8_t* data;
    size_t size;
};
ByteSource MemoryByteSource(MemoryBytes& bytes);

void EncodeMovieHeader(const MovieHeader& header, uint8_t out[MOVIE_HEADER_SIZE]);
bool DecodeMovieHeader(const uint8_t in[MOVIE_HEADER_SIZE], MovieHeader& header);

bool SeekFile64(FILE* file, uint64_t offset);
