/*
 * Builds the names, headers and texts of image sequences and WAV files from the values passed in,
 * without touching a file or sharing state between calls. Names for every output format come from
 * one step that swaps the last extension for .avi, which the other formats then cut off again. The
 * WAV header takes its RIFF size from the function that gives the whole file's length, so both
 * count the pad byte. Facts are written and looked up as key=value lines, so a key asked for must
 * be spelled exactly as FactsText writes it.
 */
#include "SequenceLogic.h"

#include <stdio.h>
#include <string.h>
#include "LittleEndian.h"

static char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// In the order of OutputFormat's values, since the index is cast to the enum and back. The names
// stay lower case because only the caller's text is folded.
static const char* const FormatNames[] = {"avi", "png", "tga", "wav"};

bool ParseOutputFormat(const char* text, OutputFormat* format) {
    for (size_t f = 0; f < sizeof FormatNames / sizeof FormatNames[0]; f++) {
        const char* name = FormatNames[f];
        size_t i = 0;
        while (text[i] && name[i] && LowerAscii(text[i]) == name[i])
            i++;
        // Both strings must end together, so neither "pn" nor "pngx" passes for "png". Without a
        // match *format keeps its old value.
        if (!text[i] && !name[i]) {
            *format = static_cast<OutputFormat>(f);
            return true;
        }
    }
    return false;
}

const char* OutputFormatName(OutputFormat format) {
    return FormatNames[static_cast<int>(format)];
}

int FrameNumberDigits(uint32_t frameCount) {
    int digits = 1;
    // Counts the digits of the last index, not of the count: 10000 images end at 9999 and keep
    // four digits, 10001 need five. No frames count as a last index of 0.
    for (uint32_t last = frameCount > 0 ? frameCount - 1 : 0; last >= 10; last /= 10)
        digits++;
    return digits < 4 ? 4 : digits;
}

std::string SequenceImageName(const std::string& base, uint32_t index, int digits, const char* extension) {
    char number[32];
    // Only the number and extension go through the fixed buffer; base is joined afterwards, so its
    // length is not bounded here and a '%' in it is not read as a format. An index wider than
    // digits is written in full.
    snprintf(number, sizeof number, "_%0*lu.%s", digits, static_cast<unsigned long>(index), extension);
    return base + number;
}

std::string SequencePattern(const std::string& base, int digits, const char* extension) {
    std::string escaped;
    for (char c : base)
        escaped += c == '%' ? std::string("%%") : std::string(1, c);
    char pattern[32];
    // The doubled percent comes out as a single one: four digits and "png" give "_%04d.png".
    snprintf(pattern, sizeof pattern, "_%%0%dd.%s", digits, extension);
    return escaped + pattern;
}

void PutWavFormatChunk(uint8_t* at, const PcmFormat& format) {
    memcpy(at, "fmt ", 4);
    // The size leaves out the chunk's own 8-byte head: the fields after it take 2 + 2 + 4 + 4 + 2
    // + 2 = 16 bytes.
    Put32(at + 4, 16);
    Put16(at + 8, format.formatTag);
    Put16(at + 10, format.channels);
    Put32(at + 12, format.samplesPerSec);
    Put32(at + 16, format.avgBytesPerSec);
    Put16(at + 20, format.blockAlign);
    Put16(at + 22, format.bitsPerSample);
}

void BuildWavHeader(const PcmFormat& format, uint32_t dataBytes, uint8_t header[WavHeaderBytes]) {
    memcpy(header, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: 100 bytes of sound make a file of 144 and a size
    // of 136. Keep dataBytes within WavDataLimit; one byte more, with its pad, brings the size to
    // 2^32, which the cast turns into 0.
    Put32(header + 4, static_cast<uint32_t>(WavFileBytes(dataBytes) - 8));
    memcpy(header + 8, "WAVE", 4);
    PutWavFormatChunk(header + 12, format);
    memcpy(header + 36, "data", 4);
    // The pad byte is not counted here: 101 bytes of sound are stated as 101, though the file has
    // 44 + 101 + 1 = 146.
    Put32(header + 40, dataBytes);
}

uint64_t WavFileBytes(uint64_t dataBytes) {
    return WavHeaderBytes + dataBytes + (dataBytes & 1);
}

void ReduceRate(uint32_t rate, uint32_t divisor, uint32_t* num, uint32_t* den) {
    if (rate == 0 || divisor == 0) {
        *num = 0;
        *den = 1;
        return;
    }
    uint32_t a = rate, b = divisor;
    // Euclid's algorithm, leaving the common divisor in a: 2500 and 100 give 100, so the rate
    // becomes 25/1. When rate is the smaller number, the first pass just swaps the two.
    while (b) {
        const uint32_t t = a % b;
        a = b;
        b = t;
    }
    *num = rate / a;
    *den = divisor / a;
}

std::string FactsText(const SequenceFacts& f) {
    char line[160];
    std::string text;
    auto add = [&](const char* key, const std::string& value) {
        text += std::string(key) + "=" + value + "\r\n";
    };
    add("movie", f.movie);
    if (!f.images.empty()) add("images", f.images);
    add("frames", std::to_string(f.frames));
    add("movie_frames", std::to_string(f.movieFrames));
    // Both ends are inclusive: 50 frames from frame 100 give 100 and 149. SequenceComplete tells a
    // part from a whole movie by these two keys.
    if (f.partFrames) {
        add("first_frame", std::to_string(f.firstFrame));
        add("last_frame", std::to_string(f.firstFrame + f.partFrames - 1));
    }
    uint32_t num, den;
    ReduceRate(f.rate, f.divisor, &num, &den);
    snprintf(line, sizeof line, "%lu/%lu", static_cast<unsigned long>(num), static_cast<unsigned long>(den));
    add("rate", line);
    add("size", std::to_string(f.width) + "x" + std::to_string(f.height));
    if (f.sound) {
        add("wav", f.wav);
        snprintf(line, sizeof line, "PCM %lu Hz, %u-bit, %u channel%s",
                 static_cast<unsigned long>(f.pcm.samplesPerSec), f.pcm.bitsPerSample, f.pcm.channels,
                 f.pcm.channels == 1 ? "" : "s");
        add("sound", line);
    } else {
        add("sound", "none");
    }
    return text;
}

bool FactValue(const std::string& text, const char* key, std::string* value) {
    const std::string wanted = std::string(key) + "=";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line[line.size() - 1] == '\r') line.erase(line.size() - 1);
        // The match starts at the line's beginning and includes the '=', so "frames" does not find
        // "movie_frames=". The first matching line wins.
        if (line.compare(0, wanted.size(), wanted) == 0) {
            *value = line.substr(wanted.size());
            return true;
        }
        start = end + 1;
    }
    return false;
}

static bool IsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

std::string FileNamePart(const std::string& path) {
    size_t start = 0;
    for (size_t i = 0; i < path.size(); i++)
        if (IsPathSeparator(path[i]) || (path[i] == ':' && i == 1)) start = i + 1;
    return path.substr(start);
}

// The name without its last extension; a name that is only an extension (".bik") keeps it.
static std::string WithAviExtension(const std::string& path) {
    const size_t nameStart = path.size() - FileNamePart(path).size();
    const size_t dot = path.rfind('.');
    // The dot must lie inside the file name: in "a.b\clip" it belongs to the folder, so the result
    // is "a.b\clip.avi". A leading dot does not count either, and ".bik" becomes ".bik.avi".
    if (dot != std::string::npos && dot > nameStart) return path.substr(0, dot) + ".avi";
    return path + ".avi";
}

std::string OutputName(const std::string& path, OutputFormat format) {
    const std::string avi = WithAviExtension(path);
    // Drops the four characters of ".avi", which WithAviExtension has put at the end on both of
    // its paths.
    const std::string stem = avi.substr(0, avi.size() - 4);
    switch (format) {
    case OutputFormat::Avi:
        return avi;
    case OutputFormat::Wav:
        return stem + ".wav";
    default:
        return stem; // the folder of the images
    }
}

std::string SequenceBaseName(const std::string& source) {
    // Png stands for either image format here, as both return the bare stem: "C:\m\intro.bik"
    // gives "intro".
    return OutputName(FileNamePart(source), OutputFormat::Png);
}
