// Movies of the stand-in's container written for the tests, the one writer every test uses: the
// frames and the sound of each frame are kept beside the file for comparison. MakeFixtureMovie's
// frame i, pixel p has the bytes (i * 7 + p * 3 + c) & 0xFF for channel c, and its PCM track is a
// counting byte pattern; other tests give their own pictures and sound to WriteFixtureMovie.
#pragma once

#include "MovieContainer.h"
#include "MovieTiming.h"
#include "MovieWriter.h"

#include <stdio.h>
#include <stdint.h>
#include <functional>
#include <string>
#include <vector>

struct FixtureMovie {
    MovieHeader header;
    std::vector<std::vector<uint8_t>> frames; // packed 24-bit pixels, top row first
    std::vector<std::vector<uint8_t>> audio;  // per frame
    std::vector<uint8_t> bytes;               // the whole file (MakeFixtureMovie)
    std::string path;                         // the file (WriteFixtureMovie), empty when not written
};

// The pixels or the sound of frame i.
typedef std::function<std::vector<uint8_t>(uint32_t frame)> FixtureFramePart;

// Writes a movie of `header` with frameCount frames into file, frame i of pixels(i) and, where the
// header has sound, sound(i); keeps both in movie. False when a write failed.
inline bool WriteFixtureFrames(FILE* file, const MovieHeader& header, uint32_t frameCount,
                               const FixtureFramePart& pixels, const FixtureFramePart& sound,
                               FixtureMovie& movie) {
    movie.header = header;
    MovieWriter writer;
    bool ok = BeginMovie(writer, file, header);
    for (uint32_t i = 0; ok && i < frameCount; i++) {
        movie.frames.push_back(pixels(i));
        movie.audio.push_back(header.audioRate && sound ? sound(i) : std::vector<uint8_t>());
        const std::vector<uint8_t>& pcm = movie.audio.back();
        ok = WriteMovieFrame(writer, movie.frames.back().data(), pcm.data(), (uint32_t)pcm.size());
    }
    return FinishMovie(writer) && ok;
}

// The movie in a file at path; its path is left empty when it could not be written.
inline FixtureMovie WriteFixtureMovie(const std::string& path, const MovieHeader& header, uint32_t frameCount,
                                      const FixtureFramePart& pixels,
                                      const FixtureFramePart& sound = nullptr) {
    FixtureMovie movie;
    FILE* file = fopen(path.c_str(), "wb");
    bool ok = file && WriteFixtureFrames(file, header, frameCount, pixels, sound, movie);
    if (file) ok = fclose(file) == 0 && ok;
    if (ok) movie.path = path;
    return movie;
}

inline std::vector<uint8_t> FixturePixels(uint32_t width, uint32_t height, uint32_t frame) {
    std::vector<uint8_t> pixels((size_t)width * height * 3);
    for (size_t p = 0; p < (size_t)width * height; p++)
        for (int c = 0; c < 3; c++)
            pixels[p * 3 + c] = (uint8_t)(frame * 7 + p * 3 + c);
    return pixels;
}

// audioRate 0 makes a movie without sound. The audio of frame i follows the split of mkmovie.
inline FixtureMovie MakeFixtureMovie(uint32_t width, uint32_t height, uint32_t frameCount, uint32_t num,
                                     uint32_t div, uint32_t audioRate = 0, uint32_t bits = 16,
                                     uint32_t channels = 1) {
    MovieHeader h = MovieHeader();
    h.width = width;
    h.height = height;
    h.frameCount = frameCount;
    h.rateNum = num;
    h.rateDiv = div;
    if (audioRate) {
        h.audioRate = audioRate;
        h.audioBits = bits;
        h.audioChannels = channels;
    }
    uint32_t counter = 0;
    FixtureMovie movie;
    FILE* file = tmpfile();
    WriteFixtureFrames(
        file, h, frameCount, [&](uint32_t i) { return FixturePixels(width, height, i); },
        [&](uint32_t i) {
            uint64_t samples =
                FrameFirstSample(i + 1, audioRate, num, div) - FrameFirstSample(i, audioRate, num, div);
            std::vector<uint8_t> pcm(samples * AudioBlockAlign(h));
            for (auto& b : pcm)
                b = (uint8_t)(counter++ * 13 + 5);
            return pcm;
        },
        movie);
    fseek(file, 0, SEEK_END);
    movie.bytes.resize((size_t)ftell(file));
    fseek(file, 0, SEEK_SET);
    size_t got = fread(movie.bytes.data(), 1, movie.bytes.size(), file);
    movie.bytes.resize(got);
    fclose(file);
    return movie;
}

inline void PutLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        bytes[at + i] = (uint8_t)(v >> (8 * i));
}
