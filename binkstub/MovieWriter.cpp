/*
 * Writes a provisional header, then each frame's pixels and audio in turn, and at the end the
 * audio table and the real header. The calls must run BeginMovie, WriteMovieFrame, FinishMovie,
 * with the file position left alone in between. The first failure sets failed, which makes later
 * frames be refused and FinishMovie return false.
 */
#include "MovieWriter.h"

#include <stdlib.h>
#include <string.h>

bool BeginMovie(MovieWriter& writer, FILE* file, const MovieHeader& header) {
    memset(&writer, 0, sizeof(writer));
    writer.file = file;
    writer.header = header;
    // A provisional count of 1, since the decoding check below refuses 0.
    writer.header.frameCount = 1;
    uint8_t raw[MOVIE_HEADER_SIZE];
    EncodeMovieHeader(writer.header, raw);
    MovieHeader check;
    if (!DecodeMovieHeader(raw, check) || fwrite(raw, 1, sizeof(raw), file) != sizeof(raw)) {
        writer.failed = true;
        return false;
    }
    return true;
}

bool WriteMovieFrame(MovieWriter& writer, const uint8_t* pixels, const uint8_t* audio, uint32_t audioBytes) {
    if (writer.failed) return false;
    const MovieHeader& h = writer.header;
    bool audioFits = h.audioRate ? audioBytes % AudioBlockAlign(h) == 0 && audioBytes <= MOVIE_MAX_FRAME_AUDIO
                                 : audioBytes == 0;
    if (!audioFits || writer.framesWritten == MOVIE_MAX_FRAMES) {
        writer.failed = true;
        return false;
    }
    if (writer.framesWritten == writer.capacity) {
        // Capacity goes 256, 512, 1024 and so on; the frame limit stops it at 1048576 entries.
        uint32_t grown = writer.capacity ? writer.capacity * 2 : 256;
        uint32_t* table = (uint32_t*)realloc(writer.audioBytes, grown * sizeof(uint32_t));
        // A failed realloc leaves the old table with the writer, and FinishMovie frees it.
        if (!table) {
            writer.failed = true;
            return false;
        }
        writer.audioBytes = table;
        writer.capacity = grown;
    }
    size_t frameBytes = (size_t)h.width * h.height * 3;
    if (fwrite(pixels, 1, frameBytes, writer.file) != frameBytes ||
        (audioBytes && fwrite(audio, 1, audioBytes, writer.file) != audioBytes)) {
        writer.failed = true;
        return false;
    }
    // Counted only after both writes succeeded, so the table never lists a partly written frame.
    writer.audioBytes[writer.framesWritten++] = audioBytes;
    return true;
}

bool FinishMovie(MovieWriter& writer) {
    bool ok = !writer.failed && writer.framesWritten > 0;
    if (ok && writer.header.audioRate) {
        // The file position is still just after the last frame, where the table belongs.
        for (uint32_t i = 0; i < writer.framesWritten && ok; i++) {
            uint8_t raw[4];
            uint32_t v = writer.audioBytes[i];
            raw[0] = (uint8_t)v;
            raw[1] = (uint8_t)(v >> 8);
            raw[2] = (uint8_t)(v >> 16);
            raw[3] = (uint8_t)(v >> 24);
            ok = fwrite(raw, 1, 4, writer.file) == 4;
        }
    }
    if (ok) {
        // The header is rewritten last, once the number of frames is known.
        writer.header.frameCount = writer.framesWritten;
        uint8_t raw[MOVIE_HEADER_SIZE];
        EncodeMovieHeader(writer.header, raw);
        ok = SeekFile64(writer.file, 0) && fwrite(raw, 1, sizeof(raw), writer.file) == sizeof(raw) &&
             fflush(writer.file) == 0;
    }
    free(writer.audioBytes);
    writer.audioBytes = nullptr;
    writer.failed = !ok;
    return ok;
}
