// Writes a movie of the stand-in library's container frame by frame. The frame count in the
// header and the audio table are written by FinishMovie, so frames can come from a stream
// whose length is not known in advance. The file must be seekable.
#pragma once

#include "MovieContainer.h"

struct MovieWriter {
    FILE* file;
    MovieHeader header;
    uint32_t framesWritten;
    uint32_t* audioBytes; // per frame written
    uint32_t capacity;
    bool failed;
};

// header.frameCount is ignored; the other fields must be within the container's limits.
bool BeginMovie(MovieWriter& writer, FILE* file, const MovieHeader& header);
// pixels: width * height * 3 bytes; audioBytes a multiple of the block size (0 without sound).
bool WriteMovieFrame(MovieWriter& writer, const uint8_t* pixels, const uint8_t* audio, uint32_t audioBytes);
// Writes the table and the frame count; false when anything failed or no frame was written.
// Frees the writer's memory in every case; the file stays open.
bool FinishMovie(MovieWriter& writer);
