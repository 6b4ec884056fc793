// mkmovie: writes a movie for the stand-in Bink library from raw frames and optional raw PCM.
//   mkmovie -o OUT.bik -s WIDTHxHEIGHT -r NUM/DIV -f FRAMES.bgr
//           [-a AUDIO.pcm -R SAMPLERATE -b BITS -c CHANNELS]
// FRAMES: packed 24-bit pixels (blue, green, red), top row first, frame after frame; "-" reads
// standard input. AUDIO: little-endian PCM, 8-bit unsigned or 16-bit signed, interleaved.
#include "MovieTiming.h"
#include "MovieWriter.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

// Joins raw pictures and optional raw PCM into a movie, one picture and its share of the sound at
// a time. main parses the options, opens the streams and removes the output on failure, while
// WriteMovie calls BeginMovie, WriteMovieFrame for each picture and FinishMovie in that order. The
// length of the picture input decides the length of the movie: audio that ends early or runs on is
// reported as a note and is not an error.
struct Options {
    const char* output = nullptr;
    const char* frames = nullptr;
    const char* audio = nullptr;
    uint32_t width = 0, height = 0, rateNum = 0, rateDiv = 1;
    uint32_t sampleRate = 0, bits = 0, channels = 0;
};

static int Usage() {
    fprintf(stderr, "usage: mkmovie -o OUT.bik -s WIDTHxHEIGHT -r NUM/DIV -f FRAMES.bgr\n"
                    "               [-a AUDIO.pcm -R SAMPLERATE -b BITS -c CHANNELS]\n");
    return 2;
}

// Requires a digit first because strtoull would skip spaces and accept a sign, turning "-1" into a
// huge value. On success *end points at the first unused character, which the caller has to judge.
static bool ParseNumber(const char* text, const char** end, uint32_t& value) {
    char* stop;
    if (*text < '0' || *text > '9') return false;
    unsigned long long v = strtoull(text, &stop, 10);
    if (v > 0xFFFFFFFFull) return false;
    value = (uint32_t)v;
    *end = stop;
    return true;
}

// With secondOptional a lone number leaves b as it was: "25" gives the rate 25/1 through the
// default in Options, while "30000/1001" sets both.
static bool ParsePair(const char* text, char separator, uint32_t& a, uint32_t& b, bool secondOptional) {
    const char* end;
    if (!ParseNumber(text, &end, a)) return false;
    if (*end == 0 && secondOptional) return true;
    if (*end != separator || !ParseNumber(end + 1, &end, b)) return false;
    return *end == 0;
}

static bool ParseSingle(const char* text, uint32_t& value) {
    const char* end;
    return ParseNumber(text, &end, value) && *end == 0;
}

static bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; i++) {
        const char* flag = argv[i];
        // Each flag is two characters with its value as a separate argument, so "-s640x480" or a
        // trailing "-o" is refused.
        if (strlen(flag) != 2 || flag[0] != '-' || i + 1 >= argc) return false;
        const char* value = argv[++i];
        bool ok = true;
        switch (flag[1]) {
        case 'o':
            o.output = value;
            break;
        case 'f':
            o.frames = value;
            break;
        case 'a':
            o.audio = value;
            break;
        case 's':
            ok = ParsePair(value, 'x', o.width, o.height, false);
            break;
        case 'r':
            ok = ParsePair(value, '/', o.rateNum, o.rateDiv, true);
            break;
        case 'R':
            ok = ParseSingle(value, o.sampleRate);
            break;
        case 'b':
            ok = ParseSingle(value, o.bits);
            break;
        case 'c':
            ok = ParseSingle(value, o.channels);
            break;
        default:
            return false;
        }
        if (!ok) {
            fprintf(stderr, "mkmovie: bad value for %s: %s\n", flag, value);
            return false;
        }
    }
    return o.output && o.frames && o.width && o.rateNum;
}

static FILE* OpenInput(const char* path) {
    return strcmp(path, "-") == 0 ? stdin : fopen(path, "rb");
}

// Returns 1 so that callers can pass the result on as the exit status.
static int Fail(const char* message, const char* detail) {
    fprintf(stderr, "mkmovie: %s%s%s\n", message, detail ? ": " : "", detail ? detail : "");
    return 1;
}

// Writes the movie; returns 0 or 1 after printing the error.
static int WriteMovie(const Options& o, FILE* out, FILE* frames, FILE* audio) {
    MovieHeader h = {};
    h.width = o.width;
    h.height = o.height;
    h.rateNum = o.rateNum;
    h.rateDiv = o.rateDiv;
    if (audio) {
        h.audioRate = o.sampleRate;
        h.audioBits = o.bits;
        h.audioChannels = o.channels;
    }
    uint32_t align = audio ? AudioBlockAlign(h) : 0;
    size_t frameBytes = (size_t)o.width * o.height * 3;
    if (audio) {
        // The longest frame's audio: one sample more than the average at most.
        uint64_t most = (FrameFirstSample(1, o.sampleRate, o.rateNum, o.rateDiv) + 1) * align;
        // This check keeps the audio reads below inside pcm, which has room for exactly
        // MOVIE_MAX_FRAME_AUDIO bytes.
        if (most > MOVIE_MAX_FRAME_AUDIO) return Fail("too much audio per frame at this frame rate", nullptr);
    }
    MovieWriter writer;
    if (!BeginMovie(writer, out, h))
        return Fail("picture size, frame rate or audio format out of range", nullptr);

    uint8_t* pixels = (uint8_t*)malloc(frameBytes);
    uint8_t* pcm = (uint8_t*)malloc(MOVIE_MAX_FRAME_AUDIO);
    if (!pixels || !pcm) {
        // Either pointer may be null here, which free accepts. BeginMovie has succeeded by now, so
        // the writer is finished on this path too.
        free(pixels);
        free(pcm);
        FinishMovie(writer);
        return Fail("out of memory", nullptr);
    }
    int status = 0;
    bool audioEnded = audio == nullptr;
    uint64_t missingBytes = 0;
    for (uint32_t i = 0;; i++) {
        size_t got = fread(pixels, 1, frameBytes, frames);
        // The number of pictures is not known beforehand: reading nothing ends the movie, while a
        // partial picture is an error.
        if (got == 0) break;
        if (got != frameBytes) {
            status = Fail("frame data is not a whole number of frames", nullptr);
            break;
        }
        uint32_t audioBytes = 0;
        if (audio) {
            uint64_t first = FrameFirstSample(i, o.sampleRate, o.rateNum, o.rateDiv);
            uint64_t next = FrameFirstSample(i + 1, o.sampleRate, o.rateNum, o.rateDiv);
            // Taking the difference of two start positions spreads the rounding over the frames.
            // At 44100 Hz and 30000/1001 frames per second the average is 1471.47 samples, so a
            // frame gets 1471 or 1472.
            uint32_t want = (uint32_t)((next - first) * align);
            if (!audioEnded) {
                audioBytes = (uint32_t)fread(pcm, 1, want, audio);
                // A short read ends the audio. Later frames skip the read, carry no sound and add
                // their full share to missingBytes.
                audioEnded = audioBytes < want;
            }
            missingBytes += want - audioBytes;
            if (audioBytes % align != 0) {
                status = Fail("audio data is not a whole number of samples", nullptr);
                break;
            }
        }
        if (!WriteMovieFrame(writer, pixels, pcm, audioBytes)) {
            status = Fail("cannot write", o.output);
            break;
        }
    }
    uint64_t leftover = 0;
    // Reads the rest of the audio just to count it, with pcm as scratch space. Audio that stopped
    // exactly at the last frame's end arrives here too and gives a leftover of 0.
    if (status == 0 && !audioEnded) {
        size_t got;
        while ((got = fread(pcm, 1, MOVIE_MAX_FRAME_AUDIO, audio)) > 0)
            leftover += got;
        if (leftover % align != 0) status = Fail("audio data is not a whole number of samples", nullptr);
    }
    free(pixels);
    free(pcm);
    if (status == 0 && writer.framesWritten == 0) status = Fail("no frames", nullptr);
    // FinishMovie stands first in the condition so that it runs after an earlier error as well;
    // that error keeps its own message and status.
    if (!FinishMovie(writer) && status == 0) status = Fail("cannot write", o.output);
    if (status == 0 && leftover)
        fprintf(stderr, "mkmovie: %llu bytes of audio after the last frame were left out\n",
                (unsigned long long)leftover);
    if (status == 0 && missingBytes)
        fprintf(stderr, "mkmovie: the audio ends %llu bytes before the last frame does\n",
                (unsigned long long)missingBytes);
    return status;
}

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) return Usage();
    if (o.audio && (!o.sampleRate || !o.bits || !o.channels)) return Fail("-a needs -R, -b and -c", nullptr);
    if (o.audio && strcmp(o.audio, "-") == 0 && strcmp(o.frames, "-") == 0)
        return Fail("frames and audio cannot both come from standard input", nullptr);
    size_t frameBytes = (size_t)o.width * o.height * 3;
    struct stat info;
    // Refuses a bad frame file before the output is created. Standard input and pipes have no
    // usable size and are left to the check in WriteMovie. The frameBytes test prevents a division
    // by zero when the height is 0.
    if (strcmp(o.frames, "-") != 0 && stat(o.frames, &info) == 0 && S_ISREG(info.st_mode) && frameBytes &&
        (info.st_size == 0 || (uint64_t)info.st_size % frameBytes != 0))
        return Fail("frame file size is not a whole number of frames", o.frames);

    FILE* frames = OpenInput(o.frames);
    if (!frames) return Fail("cannot read", o.frames);
    FILE* audio = nullptr;
    if (o.audio && !(audio = OpenInput(o.audio))) return Fail("cannot read", o.audio);
    FILE* out = fopen(o.output, "wb");
    if (!out) return Fail("cannot create", o.output);
    int status = WriteMovie(o, out, frames, audio);
    if (fclose(out) != 0 && status == 0) status = Fail("cannot write", o.output);
    // A failed run leaves no partial movie behind. The file is closed first because Windows does
    // not remove a file that is open this way.
    if (status != 0) remove(o.output);
    return status;
}
