// The image-sequence and WAV outputs apart from the platform: file names, the WAV header, the
// facts file beside the frames, and the choice of which source a parallel batch starts next.
// Builds on any system.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>
#include "MovieFormat.h"

enum class OutputFormat { Avi, Png, Tga, Wav };

// "avi", "png", "tga" or "wav" in any case.
bool ParseOutputFormat(const char* text, OutputFormat* format);
const char* OutputFormatName(OutputFormat format);
inline bool IsImageFormat(OutputFormat format) {
    return format == OutputFormat::Png || format == OutputFormat::Tga;
}

// Digits of the frame numbers of a sequence of frameCount images: at least four, and as many as
// the last number (frameCount - 1) needs, so that the names sort in frame order.
int FrameNumberDigits(uint32_t frameCount);
// base_0042.png for index 42 with four digits.
std::string SequenceImageName(const std::string& base, uint32_t index, int digits, const char* extension);
// The printf pattern of the same names, as ffmpeg's image2 reader takes it: base_%04d.png (a
// '%' of base doubled).
std::string SequencePattern(const std::string& base, int digits, const char* extension);

// A canonical PCM WAV header (RIFF, a 16-byte fmt chunk, the data chunk's header).
const size_t WavHeaderBytes = 44;
// Largest data chunk whose file still has a 32-bit RIFF size.
const uint64_t WavDataLimit = 0xFFFFFFFFull - 36 - 1;
// The 24-byte "fmt " chunk of a PCM WAV file, at at.
void PutWavFormatChunk(uint8_t* at, const PcmFormat& format);
void BuildWavHeader(const PcmFormat& format, uint32_t dataBytes, uint8_t header[WavHeaderBytes]);
// Bytes of a whole WAV file holding dataBytes of sound: header, data, the pad byte of an odd size.
uint64_t WavFileBytes(uint64_t dataBytes);

// The rate reduced by the common divisor of its two numbers; 0/1 for a rate of 0.
void ReduceRate(uint32_t rate, uint32_t divisor, uint32_t* num, uint32_t* den);

struct SequenceFacts {
    std::string movie;    // the source's file name
    std::string images;   // the pattern of the image names, empty for a WAV alone
    uint32_t frames;      // images in the folder (frames of sound for a WAV alone)
    uint32_t movieFrames; // frames of the movie
    uint32_t rate, divisor;
    uint32_t width, height;
    bool sound;
    PcmFormat pcm;
    std::string wav; // the WAV's file name when there is sound
    // A part of the movie: partFrames frames from the movie's frame firstFrame (partFrames 0 for
    // the whole movie, which names no range).
    uint32_t firstFrame;
    uint32_t partFrames;
};
// key=value lines, one fact a line, CR LF ends: the frame rate as a fraction, the counts (and
// first_frame and last_frame of a part), the picture size and the sound format.
std::string FactsText(const SequenceFacts& facts);
// The value of key in a facts text, or false when it has none.
bool FactValue(const std::string& text, const char* key, std::string* value);

// Names of a conversion's outputs, shared with the player's saved frames.
// The last part of a path (after the last '\\', '/' or drive colon).
std::string FileNamePart(const std::string& path);
// path with its last extension replaced as a conversion's target takes it for format: .avi,
// .wav, or none for the folder of an image sequence; a name that is only an extension keeps it.
std::string OutputName(const std::string& path, OutputFormat format);
// NAME of an image sequence's NAME_0000.png: the source's file name without its extension.
std::string SequenceBaseName(const std::string& source);
