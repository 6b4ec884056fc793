#include "ConvertLogic.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char UsageText[] =
    "Usage: LumerinConvert [options] SOURCE.bik...\n"
    "Converts Bink movies into AVI files, one after another.\n"
    "\n"
    "  -o FILE      the target of a single source (default: the source's name with .avi,\n"
    "               beside it)\n"
    "  -d FOLDER    the folder for the targets of one or more sources (made if missing)\n"
    "  -c FOURCC    the video compressor by its four-character code; \"DIB \" or \"full\" for\n"
    "               uncompressed full frames (the default)\n"
    "  -q N         the compressor's quality, 0 to 100 (the compressor's default when absent)\n"
    "  -k N         a key frame every N frames (the compressor's default when absent)\n"
    "  -y           overwrite existing targets (without it an existing target is refused)\n"
    "  --codecs     list the installed video compressors and exit\n"
    "  --quiet      no progress\n"
    "  -h, --help   this text\n"
    "  --version    the program's version\n"
    "\n"
    "Exit codes: 0 everything converted; 1 a source could not be opened; 2 a target could not\n"
    "be written; 3 stopped by Ctrl+C; 64 a usage error. With several sources, the highest code\n"
    "of the batch.\n"
    "\n"
    "The Bink library, binkw32.dll, must be beside LumerinConvert.exe (or on the path); without\n"
    "it Windows refuses to start the program.\n";

static char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

static bool SameTextIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (LowerAscii(*a) != LowerAscii(*b)) return false;
    return *a == *b;
}

bool ParseFourCc(const char* text, uint32_t* fourcc) {
    if (SameTextIgnoringCase(text, "full")) {
        *fourcc = FourCcFullFrames;
        return true;
    }
    const size_t length = strlen(text);
    if (length == 0 || length > 4) return false;
    uint32_t code = 0;
    for (size_t i = 0; i < 4; i++) {
        const unsigned char c = i < length ? static_cast<unsigned char>(text[i]) : ' ';
        if (c < 0x20 || c > 0x7E) return false;
        code |= static_cast<uint32_t>(c) << (8 * i);
    }
    *fourcc = code;
    return true;
}

std::string FourCcText(uint32_t fourcc) {
    std::string text;
    for (int i = 0; i < 4; i++) {
        const unsigned char c = static_cast<unsigned char>(fourcc >> (8 * i));
        text += c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '?';
    }
    return text;
}

bool SameFourCc(uint32_t a, uint32_t b) {
    for (int i = 0; i < 4; i++)
        if (LowerAscii(static_cast<char>(a >> (8 * i))) != LowerAscii(static_cast<char>(b >> (8 * i))))
            return false;
    return true;
}

// A whole decimal number from low to high, nothing else.
static bool ParseNumber(const char* text, long low, long high, int32_t* value) {
    if (!*text) return false;
    long n = 0;
    for (const char* p = text; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + (*p - '0');
        if (n > high) return false;
    }
    if (n < low) return false;
    *value = static_cast<int32_t>(n);
    return true;
}

CommandAction ParseCommandLine(int argc, const char* const* argv, ConvertOptions* options,
                               std::string* error) {
    *options = ConvertOptions();
    error->clear();
    if (argc <= 0) return CommandAction::UsageError;
    bool listCodecs = false;
    bool optionsEnded = false;
    for (int i = 0; i < argc; i++) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-') {
            options->sources.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") return CommandAction::Help;
        if (arg == "--version") return CommandAction::Version;
        if (arg == "--codecs") {
            listCodecs = true;
            continue;
        }
        if (arg == "--quiet") {
            options->quiet = true;
            continue;
        }
        if (arg == "-y") {
            options->overwrite = true;
            continue;
        }
        if (arg == "-o" || arg == "-d" || arg == "-c" || arg == "-q" || arg == "-k") {
            if (i + 1 >= argc) {
                *error = "option " + arg + " needs a value";
                return CommandAction::UsageError;
            }
            const char* value = argv[++i];
            if (arg == "-o" || arg == "-d") {
                if (!*value) {
                    *error = "option " + arg + " needs a value";
                    return CommandAction::UsageError;
                }
                (arg == "-o" ? options->targetFile : options->targetFolder) = value;
            } else if (arg == "-c") {
                if (!ParseFourCc(value, &options->compressor)) {
                    *error = std::string("-c ") + value + ": not a four-character code";
                    return CommandAction::UsageError;
                }
            } else if (arg == "-q") {
                if (!ParseNumber(value, 0, 100, &options->quality)) {
                    *error = std::string("-q ") + value + ": the quality is a number from 0 to 100";
                    return CommandAction::UsageError;
                }
            } else if (!ParseNumber(value, 1, 1000000, &options->keyFrameEvery)) {
                *error =
                    std::string("-k ") + value + ": the key-frame distance is a number from 1 to 1000000";
                return CommandAction::UsageError;
            }
            continue;
        }
        *error = "unknown option " + arg;
        return CommandAction::UsageError;
    }
    if (listCodecs) return CommandAction::ListCodecs;
    if (options->sources.empty()) {
        *error = "no source movie given";
        return CommandAction::UsageError;
    }
    if (!options->targetFile.empty() && options->sources.size() > 1) {
        *error = "-o names the target of a single source; use -d FOLDER for several";
        return CommandAction::UsageError;
    }
    if (!options->targetFile.empty() && !options->targetFolder.empty()) {
        *error = "-o and -d cannot be used together";
        return CommandAction::UsageError;
    }
    return CommandAction::Convert;
}

static bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

std::string FileNamePart(const std::string& path) {
    size_t start = 0;
    for (size_t i = 0; i < path.size(); i++)
        if (IsSeparator(path[i]) || (path[i] == ':' && i == 1)) start = i + 1;
    return path.substr(start);
}

// The name without its last extension; a name that is only an extension (".bik") keeps it.
static std::string WithAviExtension(const std::string& path) {
    const size_t nameStart = path.size() - FileNamePart(path).size();
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot > nameStart) return path.substr(0, dot) + ".avi";
    return path + ".avi";
}

std::string TargetPathFor(const std::string& source, const ConvertOptions& options) {
    if (!options.targetFile.empty()) return options.targetFile;
    if (options.targetFolder.empty()) return WithAviExtension(source);
    std::string folder = options.targetFolder;
    const char last = folder[folder.size() - 1];
    if (!IsSeparator(last) && !(last == ':' && folder.size() == 2)) folder += '\\';
    return folder + WithAviExtension(FileNamePart(source));
}

bool SameWindowsPath(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (IsSeparator(a[i]) && IsSeparator(b[i])) continue;
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

CompressOptionValues SettingsFor(const ConvertOptions& options) {
    // -1, the compressor's default, is what the chooser's lQ holds for it too.
    const int32_t quality = options.quality < 0 ? -1 : options.quality * 100;
    return CompressOptionsFromChoice(options.compressor, options.keyFrameEvery > 0 ? options.keyFrameEvery : 0,
                                     quality, 0);
}

int FoldExitCode(int batch, int source) {
    return source > batch ? source : batch;
}

int ExitCodeForResult(int32_t result) {
    switch (result) {
    case 0:
        return ExitConverted;
    case 1: // the movie cannot be opened
    case 4: // or read
        return ExitSourceFailed;
    default:
        return ExitTargetFailed; // a write failure or the size limit
    }
}

bool HasAviExtension(const std::string& path) {
    if (path.size() < 4) return false;
    const std::string tail = path.substr(path.size() - 4);
    return tail[0] == '.' && (tail[1] | 0x20) == 'a' && (tail[2] | 0x20) == 'v' && (tail[3] | 0x20) == 'i';
}

std::string AviErrorText(uint32_t result) {
    // MAKE_AVIERR(n) is 0x80044000 + n.
    static const struct {
        uint32_t code;
        const char* text;
    } known[] = {
        {101, "the compressor does not support this (AVIERR_UNSUPPORTED)"},
        {102, "the compressor does not take 24-bit frames of this size (AVIERR_BADFORMAT)"},
        {103, "out of memory, or a compressor that cannot start (AVIERR_MEMORY)"},
        {110, "writing the file failed (AVIERR_FILEWRITE)"},
        {111, "the file cannot be opened (AVIERR_FILEOPEN)"},
        {112, "the compressor failed (AVIERR_COMPRESSOR)"},
        {113, "no such compressor is installed (AVIERR_NOCOMPRESSOR)"},
        {117, "the compressor cannot compress this (AVIERR_CANTCOMPRESS)"},
    };
    for (const auto& k : known)
        if (result == 0x80044000u + k.code) return k.text;
    char text[64];
    snprintf(text, sizeof text, "AVI file interface error 0x%08lX", static_cast<unsigned long>(result));
    return text;
}

std::string ProgressLine(const std::string& name, int32_t percent, uint32_t done, uint32_t total,
                         double framesPerSecond, int width) {
    char tail[128];
    snprintf(tail, sizeof tail, ": %3ld%% %lu/%lu frames %.0f frames/s", static_cast<long>(percent),
             static_cast<unsigned long>(done), static_cast<unsigned long>(total),
             framesPerSecond > 0 ? framesPerSecond : 0.0);
    std::string shown = name;
    if (width > 0) {
        const size_t room = static_cast<size_t>(width) > strlen(tail) ? width - strlen(tail) : 0;
        if (shown.size() > room) shown = room > 3 ? "..." + shown.substr(shown.size() - (room - 3)) : "";
    }
    return shown + tail;
}

std::string SizeText(uint64_t bytes) {
    char text[64];
    if (bytes >= 1024 * 1024)
        snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    else if (bytes >= 1024)
        snprintf(text, sizeof text, "%.0f KB", static_cast<double>(bytes) / 1024.0);
    else
        snprintf(text, sizeof text, "%lu bytes", static_cast<unsigned long>(bytes));
    return text;
}

std::string DoneLine(const std::string& source, const std::string& target, uint32_t frames, uint64_t bytes,
                     double seconds) {
    char tail[128];
    snprintf(tail, sizeof tail, ": %lu frames, %s, %.1f s, %.0f frames/s", static_cast<unsigned long>(frames),
             SizeText(bytes).c_str(), seconds, seconds > 0 ? frames / seconds : 0.0);
    return source + " -> " + target + tail;
}

std::string SummaryLine(int converted, int failed, int stopped, int notStarted) {
    const int all = converted + failed + stopped + notStarted;
    char text[160];
    int n = snprintf(text, sizeof text, "%d of %d movie%s converted", converted, all, all == 1 ? "" : "s");
    if (failed) n += snprintf(text + n, sizeof text - n, ", %d failed", failed);
    if (stopped) n += snprintf(text + n, sizeof text - n, ", %d stopped", stopped);
    if (notStarted) snprintf(text + n, sizeof text - n, ", %d not started", notStarted);
    return text;
}
