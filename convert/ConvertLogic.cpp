/*
 * Turns the typed arguments into ConvertOptions and the action to take, and holds the converter's
 * rules for paths and texts. ParseCommandLine finds each option in OptionTable, lets the row's
 * setter read the value, and checks combinations once the whole line is read. TargetPathFor and
 * SettingsFor then derive a source's target and its compression settings from those options. The
 * functions for progress, sizes, errors and summaries build their text from their arguments alone
 * and leave the writing to the caller.
 */
#include "ConvertLogic.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// OptionTable also accepts --stop-events, --taken-by and --worker, which this text does not
// mention. An option meant for users needs a line here as well as a row there.
const char UsageText[] =
    "Usage: LumerinConvert [options] SOURCE.bik...\n"
    "Converts Bink movies into AVI files, image sequences or WAV files.\n"
    "\n"
    "  -o FILE      the target of a single source (default: the source's name with .avi,\n"
    "               beside it)\n"
    "  -d FOLDER    the folder for the targets of one or more sources (made if missing)\n"
    "  -f FORMAT    avi (the default), png or tga (a folder of numbered images NAME_0000.png\n"
    "               with the sound as NAME.wav and the frame rate in NAME.txt), or wav (the\n"
    "               sound alone); -o then names the folder, -d makes a folder for each source\n"
    "  -j N         convert up to N sources at the same time, by N processes that each take\n"
    "               the next source when they finish one\n"
    "  -c FOURCC    the video compressor by its four-character code; \"DIB\" or \"full\" for\n"
    "               uncompressed full frames (the default)\n"
    "  -q N         the compressor's quality, 0 to 100 (the compressor's default when absent)\n"
    "  -k N         a key frame every N frames (the compressor's default when absent)\n"
    "  -y           overwrite existing targets (without it an existing target is refused)\n"
    "  -n           skip sources whose target already holds the whole movie; a shorter or\n"
    "               damaged target is converted again and replaced\n"
    "  --progress FILE\n"
    "               write the progress as key=value blocks to FILE (- for standard output)\n"
    "  --frames A-B convert only frames A to B (numbered from 0; 100- or -499 leave a side\n"
    "               open); images keep the movie's frame numbers\n"
    "  --time T1-T2 convert only the frames that start from T1 up to (not including) T2;\n"
    "               seconds (12.5) or [hh:]mm:ss[.fff] (1:02.5), either side may be left out\n"
    "  --info       print each source's size, frame rate, frames, length, sound and file size\n"
    "               without converting it; --json prints them as a JSON array for scripts\n"
    "  --codecs     list the installed video compressors and exit\n"
    "  --quiet      no progress\n"
    "  -h, --help, /?\n"
    "               this text\n"
    "  --version    the program's version\n"
    "  --           what follows is a source, even when it starts with -\n"
    "\n"
    "A source may hold the wildcards * and ? in its file name (\"Movies\\*.bik\"); the program\n"
    "expands them itself. A source named twice is converted once. Each option may be given once.\n"
    "\n"
    "Exit codes: 0 everything converted (or skipped by -n); 1 a source could not be opened;\n"
    "2 a target could not be written; 3 stopped by Ctrl+C; 64 a usage error. With several\n"
    "sources, the highest code of the batch.\n"
    "\n"
    "Text goes to a console as Unicode and to a pipe or a file as UTF-8. Sizes are in binary\n"
    "units: 1 KiB is 1024 bytes, 1 MiB 1024 KiB, 1 GiB 1024 MiB.\n"
    "\n"
    "The Bink library, binkw32.dll, comes with the game: put it beside LumerinConvert.exe (or in\n"
    "a folder of the path). It is needed to convert and for --info, not for --help, --version\n"
    "or --codecs.\n";

// Changes A to Z alone and ignores the locale. Bytes of 0x80 and above pass unchanged, so UTF-8
// text stays valid.
static char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

static bool SameTextIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (LowerAscii(*a) != LowerAscii(*b)) return false;
    // The loop ends at the first terminator, so the texts are equal only if both end there: "ful"
    // against "full" compares the terminator with 'l' and fails.
    return *a == *b;
}

// Packs the characters with the first in the lowest byte, as Windows stores such codes: "cvid" (63
// 76 69 64) becomes 0x64697663. One to three characters are filled up with blanks, so "DIB" is
// read as "DIB ". On false, *fourcc is left as it was.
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
        // Printable ASCII only. This also refuses the bytes of a non-ASCII letter in UTF-8, and it
        // means that FourCcText can show an accepted code without a '?'.
        if (c < 0x20 || c > 0x7E) return false;
        code |= static_cast<uint32_t>(c) << (8 * i);
    }
    // "dib" is full frames too, whatever the case the code was typed in.
    *fourcc = SameFourCc(code, FourCcFullFrames) ? FourCcFullFrames : code;
    return true;
}

// Takes the lowest byte first, the reverse of ParseFourCc. A code reported by a driver may hold
// any bytes, so unprintable ones become '?' and the result is four characters long in every case.
std::string FourCcText(uint32_t fourcc) {
    std::string text;
    for (int i = 0; i < 4; i++) {
        const unsigned char c = static_cast<unsigned char>(fourcc >> (8 * i));
        text += c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '?';
    }
    return text;
}

// Compares byte by byte, since case can differ in any of the four positions: "cvid", "CVID" and
// "CviD" are the same code.
bool SameFourCc(uint32_t a, uint32_t b) {
    for (int i = 0; i < 4; i++)
        if (LowerAscii(static_cast<char>(a >> (8 * i))) != LowerAscii(static_cast<char>(b >> (8 * i))))
            return false;
    return true;
}

// A whole decimal number from low to high, nothing else.
static bool ParseNumber(const char* text, long low, long high, int32_t* value) {
    // Without this check an empty text would pass the loop as 0, a valid quality.
    if (!*text) return false;
    long n = 0;
    for (const char* p = text; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + (*p - '0');
        // Checked after every digit, so that a long run of digits cannot overflow. With the
        // largest limit used here, 1000000, n reaches at most 10000009 before it is refused, which
        // fits a 32-bit long. Leading zeros are accepted: "007" is 7.
        if (n > high) return false;
    }
    // The lower limit can be judged only now, because the first digits of a valid number may lie
    // below it.
    if (n < low) return false;
    *value = static_cast<int32_t>(n);
    return true;
}

// The options that take a value or set a flag. Each sets its field from the value (nullptr for a
// flag) or says what is wrong with it; a new option is one more row and one more setter.
struct OptionRow {
    const char* name;
    bool takesValue;
    // False makes ParseCommandLine stop with UsageError and whatever message the setter left in
    // error.
    bool (*set)(const char* value, ConvertOptions* options, std::string* error);
};

// A file or folder name: anything but empty.
static bool SetName(const char* option, const char* value, std::string* field, std::string* error) {
    // An empty field means that the option was not given (TargetPathFor and the checks in
    // ParseCommandLine rely on this), so a typed empty name has to be refused here.
    if (!*value) {
        *error = std::string("option ") + option + " needs a value";
        return false;
    }
    *field = value;
    return true;
}

static bool SetTargetFile(const char* value, ConvertOptions* options, std::string* error) {
    return SetName("-o", value, &options->targetFile, error);
}

static bool SetTargetFolder(const char* value, ConvertOptions* options, std::string* error) {
    return SetName("-d", value, &options->targetFolder, error);
}

static bool SetCompressor(const char* value, ConvertOptions* options, std::string* error) {
    if (ParseFourCc(value, &options->compressor)) return true;
    *error = std::string("-c ") + value + ": not a four-character code";
    return false;
}

static bool SetQuality(const char* value, ConvertOptions* options, std::string* error) {
    // 0 is a real quality. An absent -q is recognised by a negative value, which cannot be typed
    // because ParseNumber takes no sign.
    if (ParseNumber(value, 0, 100, &options->quality)) return true;
    *error = std::string("-q ") + value + ": the quality is a number from 0 to 100";
    return false;
}

static bool SetKeyFrames(const char* value, ConvertOptions* options, std::string* error) {
    if (ParseNumber(value, 1, 1000000, &options->keyFrameEvery)) return true;
    *error = std::string("-k ") + value + ": the key-frame distance is a number from 1 to 1000000";
    return false;
}

static bool SetProgressFile(const char* value, ConvertOptions* options, std::string* error) {
    return SetName("--progress", value, &options->progressFile, error);
}

static bool SetOverwrite(const char*, ConvertOptions* options, std::string*) {
    // The assignment's own value, true, is also the setter's result; a flag cannot fail.
    return options->overwrite = true;
}

static bool SetSkipComplete(const char*, ConvertOptions* options, std::string*) {
    return options->skipComplete = true;
}

static bool SetQuiet(const char*, ConvertOptions* options, std::string*) {
    return options->quiet = true;
}

static bool SetListCodecs(const char*, ConvertOptions* options, std::string*) {
    return options->listCodecs = true;
}

static bool SetFormat(const char* value, ConvertOptions* options, std::string* error) {
    if (ParseOutputFormat(value, &options->format)) return true;
    *error = std::string("-f ") + value + ": the format is avi, png, tga or wav";
    return false;
}

static bool SetJobs(const char* value, ConvertOptions* options, std::string* error) {
    if (ParseNumber(value, 1, 64, &options->jobs)) return true;
    *error = std::string("-j ") + value + ": the number of sources at once is 1 to 64";
    return false;
}

static bool SetWorker(const char*, ConvertOptions* options, std::string*) {
    return options->worker = true;
}

static bool SetInfo(const char*, ConvertOptions* options, std::string*) {
    return options->info = true;
}

static bool SetJson(const char*, ConvertOptions* options, std::string*) {
    return options->json = true;
}

static bool SetFrames(const char* value, ConvertOptions* options, std::string* error) {
    // The range can only have been set by an option read earlier on the line. The same option
    // typed twice never gets here, as ParseCommandLine refuses it first, so this is the other of
    // the two.
    if (options->range.kind != RangeRequest::Kind::Whole) {
        *error = "--frames and --time cannot be used together";
        return false;
    }
    return ParseFrameRange(value, &options->range, error);
}

static bool SetTime(const char* value, ConvertOptions* options, std::string* error) {
    if (options->range.kind != RangeRequest::Kind::Whole) {
        *error = "--frames and --time cannot be used together";
        return false;
    }
    return ParseTimeRange(value, &options->range, error);
}

static bool SetStopEvents(const char* value, ConvertOptions* options, std::string*) {
    // An empty value is accepted at this point, but with --worker it is refused after the loop,
    // where an empty stopEvents counts as missing.
    options->stopEvents = value;
    return true;
}

static bool SetTakenBy(const char* value, ConvertOptions* options, std::string*) {
    options->takenBy = value;
    return true;
}

static const OptionRow OptionTable[] = {
    {"-o", true, SetTargetFile},
    {"-d", true, SetTargetFolder},
    {"-c", true, SetCompressor},
    {"-q", true, SetQuality},
    {"-k", true, SetKeyFrames},
    {"--progress", true, SetProgressFile},
    {"-y", false, SetOverwrite},
    {"-n", false, SetSkipComplete},
    {"--quiet", false, SetQuiet},
    {"--codecs", false, SetListCodecs},
    {"-f", true, SetFormat},
    {"-j", true, SetJobs},
    {"--stop-events", true, SetStopEvents},
    {"--taken-by", true, SetTakenBy},
    {"--info", false, SetInfo},
    {"--json", false, SetJson},
    {"--frames", true, SetFrames},
    {"--time", true, SetTime},
    {"--worker", false, SetWorker},
};
// Also the size of ParseCommandLine's given array, so a new row is covered by the check for
// repeated options without further changes.
const size_t OptionCount = sizeof OptionTable / sizeof OptionTable[0];

// Options that answer at once, whatever else the line holds.
static CommandAction ImmediateAction(const std::string& arg) {
    if (arg == "-h" || arg == "--help" || arg == "/?") return CommandAction::Help;
    if (arg == "--version") return CommandAction::Version;
    // Convert stands for "none of these" here and makes the caller go on reading the argument.
    return CommandAction::Convert;
}

static CommandAction Refuse(std::string* error, const std::string& text) {
    *error = text;
    return CommandAction::UsageError;
}

// Expects the arguments without the program's name, since reading starts at argv[0]. Errors that
// one argument shows by itself are reported in the loop, from left to right; rules about
// combinations wait until the loop has ended, so the order of options does not matter to them.
// Points that do not prevent the work go to warnings instead of error.
CommandAction ParseCommandLine(int argc, const char* const* argv, ConvertOptions* options,
                               std::string* error) {
    *options = ConvertOptions();
    error->clear();
    // The one usage error reported here with an empty message: nothing was typed, so there is
    // nothing to name.
    if (argc <= 0) return CommandAction::UsageError;
    bool given[OptionCount] = {};
    std::vector<std::string> typedOptions;
    bool optionsEnded = false;
    for (int i = 0; i < argc; i++) {
        const std::string arg = argv[i];
        const CommandAction immediate = optionsEnded ? CommandAction::Convert : ImmediateAction(arg);
        // The line is read from left to right, so "--help -x" answers with the help while "-x
        // --help" stops at the unknown option. After "--" these words are sources like any other.
        if (immediate != CommandAction::Convert) return immediate;
        // An empty argument counts as a source. A single "-" does not: it goes on to the table and
        // is refused as unknown, unless it was already taken as the value of the option before it.
        if (optionsEnded || arg.empty() || arg[0] != '-') {
            options->sources.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // The row's index also selects the entry in given, which ties the check for repetition to
        // the option itself.
        size_t row = 0;
        while (row < OptionCount && arg != OptionTable[row].name)
            row++;
        if (row == OptionCount) return Refuse(error, "unknown option " + arg);
        if (given[row]) return Refuse(error, "option " + arg + " is given more than once");
        given[row] = true;
        typedOptions.push_back(arg);
        const char* value = nullptr;
        if (OptionTable[row].takesValue) {
            if (i + 1 >= argc) return Refuse(error, "option " + arg + " needs a value");
            // The next argument is taken whatever it looks like: in "-o --help" the target file is
            // named "--help", and the loop never sees that word as an option.
            value = argv[++i];
        }
        if (!OptionTable[row].set(value, options, error)) return CommandAction::UsageError;
        // What a process of a -j batch converting one source is given: all but the batch's own.
        if (arg != "-j" && arg != "--stop-events" && arg != "--taken-by" && arg != "--progress" &&
            arg != "--worker") {
            // Kept in the order typed, with each value as an argument of its own: "-q 50 -j 4
            // a.bik" leaves "-q" and "50". Sources are not included.
            options->sharedArgs.push_back(arg);
            if (value) options->sharedArgs.push_back(value);
        }
    }
    // Comes before the checks below, because --codecs needs no source and would otherwise be
    // refused for lacking one.
    if (options->listCodecs) {
        if (!options->sources.empty())
            options->warnings.push_back("--codecs only lists the compressors; the sources given are not "
                                        "converted");
        return CommandAction::ListCodecs;
    }
    if (options->json && !options->info) return Refuse(error, "--json goes with --info");
    if (options->worker && options->stopEvents.empty()) return Refuse(error, "--worker is for a -j batch");
    // Only a worker may start without a source on its line.
    if (options->sources.empty() && !options->worker) return Refuse(error, "no source movie given");
    if (options->info) {
        // What only a conversion uses, in the order typed.
        std::string unused;
        // For "-o x.avi -q 5 --info a.bik" this gathers "-o, -q". The values have been through
        // their setters by now, so a malformed one is refused even though it would be ignored.
        for (const std::string& name : typedOptions)
            if (name != "--info" && name != "--json" && name != "--quiet")
                unused += (unused.empty() ? "" : ", ") + name;
        if (!unused.empty()) options->warnings.push_back("--info converts nothing; " + unused + " ignored");
        // Returns before the rules for targets, so a combination such as -y with -n is merely
        // listed as ignored when --info is given.
        return CommandAction::Info;
    }
    if (!options->targetFile.empty() && options->sources.size() > 1)
        return Refuse(error, "-o names the target of a single source; use -d FOLDER for several");
    if (!options->targetFile.empty() && !options->targetFolder.empty())
        return Refuse(error, "-o and -d cannot be used together");
    if (options->overwrite && options->skipComplete)
        return Refuse(error, "-y and -n cannot be used together: -y converts every source again, -n keeps "
                             "complete targets");
    // The tests mirror the marks for an absent option: a negative quality and a key-frame distance
    // of 0 or less. Full frames are not compressed, so both settings are harmless and earn a
    // warning, not an error.
    if (options->compressor == FourCcFullFrames && (options->quality >= 0 || options->keyFrameEvery > 0))
        options->warnings.push_back(options->quality >= 0 && options->keyFrameEvery > 0
                                        ? "-q and -k have no effect on full frames; ignored"
                                        : std::string(options->quality >= 0 ? "-q" : "-k") +
                                              " has no effect on full frames; ignored");
    // With a single source -j starts no batch in effect, so the progress file is then still
    // honoured and no warning is due.
    if (options->jobs > 1 && options->sources.size() > 1 && !options->progressFile.empty())
        options->warnings.push_back("--progress is not written by a -j batch; ignored");
    return CommandAction::Convert;
}

static bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool HasWildcard(const std::string& path) {
    // Only the file name is searched, so a * or ? in a folder's name is not treated as a wildcard.
    return FileNamePart(path).find_first_of("*?") != std::string::npos;
}

// An explicit -o wins; without -d the target lies beside the source, as the source's whole path is
// passed on. With -d the source's folder is dropped and only its file name is used.
std::string TargetPathFor(const std::string& source, const ConvertOptions& options) {
    if (!options.targetFile.empty()) return options.targetFile;
    if (options.targetFolder.empty()) return OutputName(source, options.format);
    std::string folder = options.targetFolder;
    const char last = folder[folder.size() - 1];
    // A bare drive such as "D:" gets no backslash: "D:name" means the current folder of that
    // drive, whereas "D:\\name" would mean its root. A folder that already ends in a separator
    // gets no second one.
    if (!IsSeparator(last) && !(last == ':' && folder.size() == 2)) folder += '\\';
    return folder + OutputName(FileNamePart(source), options.format);
}

// Compares spelling only: "Movies/A.bik" equals "movies\\a.bik", but a relative path never equals
// its absolute form. Letters outside ASCII have to match exactly, case included.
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
    return CompressOptionsFromChoice(options.compressor,
                                     options.keyFrameEvery > 0 ? options.keyFrameEvery : 0, quality, 0);
}

// Relies on the exit codes being ordered by weight: folding 0, 2 and 1 in any order gives 2, and a
// later success never hides an earlier failure.
int FoldExitCode(int batch, int source) {
    return source > batch ? source : batch;
}

bool HasAviExtension(const std::string& path) {
    if (path.size() < 4) return false;
    const std::string tail = path.substr(path.size() - 4);
    // Setting bit 0x20 turns an ASCII capital into its small letter. For 'a', 'v' and 'i' the
    // capital is the only other byte that gives the same result, so nothing else can match by
    // accident.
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
    // The table holds only the number n of each error: 103 matches 0x80044067. A result outside
    // the table is shown in hexadecimal below, so it can still be looked up.
    for (const auto& k : known)
        if (result == 0x80044000u + k.code) return k.text;
    char text[64];
    snprintf(text, sizeof text, "AVI file interface error 0x%08lX", static_cast<unsigned long>(result));
    return text;
}

// Characters of UTF-8 text (the bytes that start one).
static size_t CharacterCount(const std::string& text) {
    size_t n = 0;
    // Continuation bytes have the form 10xxxxxx and are not counted: "é" is C3 A9 in UTF-8 and
    // counts once, through C3. This measures code points, not columns on the screen.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) n++;
    return n;
}

// The last count characters of UTF-8 text.
static std::string LastCharacters(const std::string& text, size_t count) {
    // Walks backwards and counts a character when its first byte is reached, so the cut never
    // falls inside one. A count of 0 gives an empty text, and a count beyond the text's length
    // gives all of it.
    size_t start = text.size();
    for (size_t kept = 0; start > 0 && kept < count;) {
        start--;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) kept++;
    }
    return text.substr(start);
}

// Fits the line into width characters by shortening the name, never the counts while they fit. For
// 25 %, 50 of 200 frames and 30 frames/s the tail takes 32 characters; a width of 40 leaves 8, so
// "intro_long" is shown as "..._long". The end of a name is kept.
std::string ProgressLine(const std::string& name, int32_t percent, uint32_t done, uint32_t total,
                         double framesPerSecond, int width) {
    char tail[128];
    snprintf(tail, sizeof tail, ": %3ld%% %lu/%lu frames %.0f frames/s", static_cast<long>(percent),
             static_cast<unsigned long>(done), static_cast<unsigned long>(total),
             framesPerSecond > 0 ? framesPerSecond : 0.0);
    // A width of 0 or less means no limit.
    if (width <= 0) return name + tail;
    const size_t room = static_cast<size_t>(width);
    const size_t tailLength = strlen(tail);
    // Equality counts as no room too, since not one character would be left for the name. Skipping
    // 2 characters drops the ": " that would have followed it.
    if (tailLength >= room) return std::string(tail + 2).substr(0, room); // the counts alone
    const size_t nameRoom = room - tailLength;
    std::string shown = name;
    // The tail is plain ASCII, so its bytes are its characters, but the name has to be counted as
    // UTF-8. With room for 3 characters or fewer the dots alone would fill it, so a name that is
    // too long is left out.
    if (CharacterCount(shown) > nameRoom)
        shown = nameRoom > 3 ? "..." + LastCharacters(shown, nameRoom - 3) : "";
    return shown + tail;
}

// One block of key=value lines. The progress key comes last, so a reader that meets it knows the
// block is complete, and its value tells whether another one follows.
std::string ProgressBlock(const std::string& source, uint32_t done, uint32_t total, int32_t percent,
                          double framesPerSecond, uint64_t outBytes, bool end) {
    char numbers[256];
    snprintf(numbers, sizeof numbers, "frame=%lu\ntotal_frames=%lu\npercent=%ld\nfps=%.1f\nout_bytes=%llu\n",
             static_cast<unsigned long>(done), static_cast<unsigned long>(total), static_cast<long>(percent),
             framesPerSecond > 0 ? framesPerSecond : 0.0, static_cast<unsigned long long>(outBytes));
    // A line break in a name would start a key of its own.
    std::string name = source;
    // Works on a copy and replaces single bytes; CR and LF never occur inside a multi-byte UTF-8
    // character, so the name stays valid.
    for (char& c : name)
        if (c == '\n' || c == '\r') c = '?';
    return "source=" + name + "\n" + numbers + (end ? "progress=end\n" : "progress=continue\n");
}

// The unit is chosen before rounding, so a size just below a limit can show the rounded-up number:
// 1048575 bytes gives "1024 KiB", and one byte more gives "1.0 MiB".
std::string SizeText(uint64_t bytes) {
    char text[64];
    const double value = static_cast<double>(bytes);
    if (bytes >= 1024ull * 1024 * 1024)
        snprintf(text, sizeof text, "%.1f GiB", value / (1024.0 * 1024.0 * 1024.0));
    else if (bytes >= 1024 * 1024)
        snprintf(text, sizeof text, "%.1f MiB", value / (1024.0 * 1024.0));
    else if (bytes >= 1024)
        snprintf(text, sizeof text, "%.0f KiB", value / 1024.0);
    else
        snprintf(text, sizeof text, "%lu bytes", static_cast<unsigned long>(bytes));
    return text;
}

// Where the part that starts at `from` ends: at the next separator or the end.
static size_t PartEnd(const std::string& path, size_t from) {
    while (from < path.size() && !IsSeparator(path[from]))
        from++;
    return from;
}

// Length of the part of a full path that names its drive or share, with the separator after it: 3
// for "C:\\a", 15 for "\\\\server\\share\\x", 7 for "\\\\?\\C:\\x". It is 0 for paths without such
// a root, among them "a\\b", "\\a" and "C:a", which depend on the current folder or drive.
size_t PathRootLength(const std::string& path) {
    size_t at = 0;
    const bool extended = path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
                          (path[2] == '?' || path[2] == '.') && IsSeparator(path[3]);
    if (extended) at = 4;
    const bool unc = extended ? path.compare(4, 4, "UNC\\") == 0 || path.compare(4, 4, "UNC/") == 0
                              : path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
    if (unc) {
        // Skips the prefix to the server's name: 8 characters for "\\\\?\\UNC\\", 2 for a plain
        // "\\\\".
        at = extended ? 8 : 2;
        const size_t server = PartEnd(path, at);
        // A root needs both a server and a share; a path that ends after the server, or has an
        // empty name for either, gives 0.
        if (server == at || server >= path.size()) return 0;
        const size_t share = PartEnd(path, server + 1);
        if (share == server + 1) return 0;
        // The separator is counted only if there is one, so "\\\\server\\share" gives 14, its
        // whole length.
        return share < path.size() ? share + 1 : share;
    }
    // The size is tested first, which keeps the three indexes within the path. With an extended
    // prefix at is 4, otherwise 0, so one test serves both forms.
    if (path.size() >= at + 3 && path[at + 1] == ':' && IsSeparator(path[at + 2]) &&
        ((path[at] >= 'A' && path[at] <= 'Z') || (path[at] >= 'a' && path[at] <= 'z')))
        return at + 3;
    return 0;
}

// Everything but exactly 1 takes the plural, including 0: "0 frames".
std::string CountText(uint64_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

std::string SequenceKeptText(uint32_t kept, bool images, bool sound) {
    if (!images)
        return kept == 0 ? "no sound was kept"
                         : "the sound of the " + CountText(kept, "frame", "frames") + " before it is kept";
    if (kept == 0) return "no image was kept";
    // The verb follows the whole subject: "the 1 image before it is kept", but "the 1 image before
    // it and its sound are kept".
    return "the " + CountText(kept, "image", "images") + " before it" +
           (sound ? (kept == 1 ? " and its sound" : " and their sound") : "") +
           (kept == 1 && !sound ? " is kept" : " are kept");
}

std::string DoneLine(const std::string& source, const std::string& target, uint32_t frames, uint64_t bytes,
                     double seconds) {
    // Only the numbers pass through the fixed buffer. The two names can be of any length and are
    // joined as strings below.
    char tail[128];
    snprintf(tail, sizeof tail, ": %s, %s, %.1f s, %.0f frames/s",
             CountText(frames, "frame", "frames").c_str(), SizeText(bytes).c_str(), seconds,
             seconds > 0 ? frames / seconds : 0.0);
    return source + " -> " + target + tail;
}

std::string SkippedLine(const std::string& source, const std::string& target, uint32_t frames) {
    return source + ": skipped, " + target + " already holds its " + CountText(frames, "frame", "frames");
}

std::string SummaryLine(const BatchCounts& counts) {
    // The total is the sum of the five outcomes, so a movie must be counted under exactly one of
    // them.
    const int all = counts.converted + counts.skipped + counts.failed + counts.stopped + counts.notStarted;
    std::string text = std::to_string(counts.converted) + " of " + std::to_string(all) +
                       (all == 1 ? " movie converted" : " movies converted");
    const struct {
        int count;
        const char* what;
    } parts[] = {{counts.skipped, " skipped"},
                 {counts.failed, " failed"},
                 {counts.stopped, " stopped"},
                 {counts.notStarted, " not started"}};
    // Outcomes that did not occur are left out: 3 converted and 1 skipped give "3 of 4 movies
    // converted, 1 skipped".
    for (const auto& part : parts)
        if (part.count) text += ", " + std::to_string(part.count) + part.what;
    return text;
}
