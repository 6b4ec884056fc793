/*
 * Decides what the command line asks for and words the progress and error text; nothing is printed
 * here, the caller gets strings. Update keeps state between calls to hold back lines that come too
 * soon.
 */
#include "QuilletConsole.h"

#include <cstdio>
#include <cstring>

QuilletRequest ClassifyQuilletArguments(int argc, const char* const* argv) {
    if (argc < 2) return QuilletRequest::Usage;
    const char* first = argv[1];
    if (strcmp(first, "/?") == 0 || strcmp(first, "-h") == 0 || strcmp(first, "--help") == 0)
        return QuilletRequest::Usage;
    if (strcmp(first, "--version") == 0) return QuilletRequest::Version;
    return QuilletRequest::Decode;
}

std::string ProgressPacer::Update(int frameNumber, int frameCount, long long nowMs) {
    char text[64];
    if (console) {
        snprintf(text, sizeof text, "Decoding frame %d/%d\r", frameNumber, frameCount);
        lineOpen = true;
        return text;
    }
    // A palette chunk before the last frame reads the same number as that frame: one line.
    bool last = frameNumber == frameCount && lastNumber != frameNumber;
    // Off a console, at most one line a second, except for the last frame.
    if (printedAny && !last && nowMs - lastMs < 1000) return std::string();
    // Palette chunks share the number of the frame after them, so a second may pass without the
    // number changing.
    if (printedAny && frameNumber == lastNumber) return std::string();
    printedAny = true;
    lastMs = nowMs;
    lastNumber = frameNumber;
    snprintf(text, sizeof text, "Decoding frame %d/%d\n", frameNumber, frameCount);
    return text;
}

std::string QuilletErrorText(bool progressLineOpen, const std::string& message, const std::string& file,
                             const std::string& cause) {
    // A console progress line ends in a carriage return, so without this break the error would
    // overwrite it.
    std::string text = progressLineOpen ? "\n" : "";
    text += "ERROR: " + message + "\n" + file;
    if (!cause.empty()) text += ": " + cause;
    return text + "\n";
}
