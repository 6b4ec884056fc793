// Small movies built in memory for the tests: frame i, pixel p has the bytes
// (i * 7 + p * 3 + c) & 0xFF for channel c, and the PCM track is a counting byte pattern.
#pragma once

#include "MovieContainer.h"
#include "MovieTiming.h"
#include "MovieWriter.h"

#include <stdio.h>
#include <stdint.h>
#include <string>
#include <vector>

struct FixtureMovie {
    MovieHeader header;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<std::vector<uint8_t>> audio; // per frame
    std::vector<uint8_t> bytes;              // the whole file
};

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
    FixtureMovie movie;
    MovieHeader& h = movie.header;
    h = MovieHeader();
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
    FILE* file = tmpfile();
    MovieWriter writer;
    BeginMovie(writer, file, h);
    uint32_t counter = 0;
    for (uint32_t i = 0; i < frameCount; i++) {
        movie.frames.push_back(FixturePixels(width, height, i));
        std::vector<uint8_t> pcm;
        if (audioRate) {
            uint64_t samples =
                FrameFirstSample(i + 1, audioRate, num, div) - FrameFirstSample(i, audioRate, num, div);
            pcm.resize(samples * AudioBlockAlign(h));
            for (auto& b : pcm)
                b = (uint8_t)(counter++ * 13 + 5);
        }
        WriteMovieFrame(writer, movie.frames.back().data(), pcm.data(), (uint32_t)pcm.size());
        movie.audio.push_back(pcm);
    }
    FinishMovie(writer);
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
