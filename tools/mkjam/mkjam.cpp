// mkjam: writes a synthetic JAM movie (the game's files cannot be shipped).
//   mkjam [--width N] [--height N] [--frames N] [--mode self|prev|auto] [--palette-every N]
//         [--no-palette] [--seed N] OUT.jam
#include "JamWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the command line into a JamMovieOptions, has MakeJamMovie build the whole movie in memory
// and then writes it out with one fwrite. The arguments are checked to the end before anything is
// generated, and the output is opened after the movie exists, so a usage error leaves an existing
// file untouched. The exit code is 2 for bad usage, 1 for a file error and 0 otherwise.
static int Usage() {
    fprintf(stderr, "usage: mkjam [--width N] [--height N] [--frames N] [--mode self|prev|auto]\n"
                    "             [--palette-every N] [--no-palette] [--seed N] OUT.jam\n");
    return 2;
}

// The whole text must be one decimal number: "12x" stops at the x and an empty text is caught by
// *text. The value is stored even when the result is false.
static bool ReadNumber(const char* text, long low, long high, long* value) {
    char* end;
    *value = strtol(text, &end, 10);
    return *text && !*end && *value >= low && *value <= high;
}

int main(int argc, char** argv) {
    JamMovieOptions options;
    const char* outName = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        long n;
        bool hasValue = i + 1 < argc;
        // The index moves to the value after the name has matched. If the value is bad, arg still
        // holds the option, so the later branches fall through to Usage.
        if (!strcmp(arg, "--width") && hasValue && ReadNumber(argv[++i], 1, 4096, &n)) {
            options.width = int(n);
        } else if (!strcmp(arg, "--height") && hasValue && ReadNumber(argv[++i], 1, 4096, &n)) {
            options.height = int(n);
        } else if (!strcmp(arg, "--frames") && hasValue && ReadNumber(argv[++i], 0, 100000, &n)) {
            options.frames = int(n);
        } else if (!strcmp(arg, "--palette-every") && hasValue && ReadNumber(argv[++i], 0, 100000, &n)) {
            options.paletteEvery = int(n);
        } else if (!strcmp(arg, "--seed") && hasValue && ReadNumber(argv[++i], 0, 0x7FFFFFFF, &n)) {
            options.seed = uint32_t(n);
        } else if (!strcmp(arg, "--no-palette")) {
            options.noPalette = true;
        } else if (!strcmp(arg, "--mode") && hasValue) {
            const char* mode = argv[++i];
            if (!strcmp(mode, "self"))
                options.mode = JamSelfMode;
            else if (!strcmp(mode, "prev"))
                options.mode = JamPreviousMode;
            else if (!strcmp(mode, "auto"))
                options.mode = -1;
            else
                return Usage();
        } else if (arg[0] != '-' && !outName) {
            outName = arg;
        } else {
            return Usage();
        }
    }
    if (!outName) return Usage();

    Bytes file = MakeJamMovie(options);
    FILE* out = fopen(outName, "wb");
    if (!out) {
        fprintf(stderr, "mkjam: cannot create %s\n", outName);
        return 1;
    }
    bool ok = fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose comes first in the test so that it also runs after a short write; buffered bytes may
    // fail no earlier than here.
    if (fclose(out) != 0 || !ok) {
        fprintf(stderr, "mkjam: cannot write %s\n", outName);
        return 1;
    }
    return 0;
}
