// LumerinConvert's logic apart from the platform: the command line, target names, exit codes and
// the texts of progress and results. Builds on any system; every text is UTF-8.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>
#include "AviLogic.h"
#include "BatchLogic.h"
#include "FrameRange.h"
#include "SequenceLogic.h"

// The documented exit codes; a batch ends with the highest of its sources.
enum ExitCode {
    ExitConverted = 0,
    ExitSourceFailed = 1,
    ExitTargetFailed = 2,
    ExitStopped = 3,
    ExitUsage = 64,
};

const uint32_t FourCcFullFrames = 0x20424944; // "DIB "

struct ConvertOptions {
    std::vector<std::string> sources;
    std::string targetFile;   // -o
    std::string targetFolder; // -d
    uint32_t compressor = FourCcFullFrames;
    int32_t quality = -1;       // 0 to 100, -1 for the compressor's default
    int32_t keyFrameEvery = -1; // frames, -1 for the compressor's default
    bool overwrite = false;     // -y
    bool skipComplete = false;  // -n: a target that already holds the whole movie is kept
    bool quiet = false;
    OutputFormat format = OutputFormat::Avi; // -f
    int32_t jobs = 1;                        // -j: sources converted at once
    // The arguments other than the sources and -j, as typed: what a process converting one of
    // the sources is given.
    std::vector<std::string> sharedArgs;
    // Given by a -j batch to each process it starts: the handles of the events that it sets on
    // Ctrl+C and Ctrl+Break ("C:BREAK", decimal).
    std::string stopEvents;
    // Given by a -j batch to the process of a source whose target an earlier source of the batch
    // has taken: that source, as the batch names it.
    std::string takenBy;
    // Given by a -j batch to its worker processes: the sources come one at a time on standard
    // input, each answered by its end on standard output.
    bool worker = false;
    bool listCodecs = false;
    bool info = false;        // --info: the sources' facts, nothing converted
    bool json = false;        // --json: those facts as JSON
    RangeRequest range;       // --frames or --time
    std::string progressFile; // --progress: a file, "-" for standard output, empty for none
    // Options that were given but have no effect, one line each.
    std::vector<std::string> warnings;
};

enum class CommandAction { Convert, Help, Version, ListCodecs, Info, UsageError };

// Reads the arguments after the program name. On UsageError, error says what was wrong (no
// arguments at all is a UsageError with an empty error).
CommandAction ParseCommandLine(int argc, const char* const* argv, ConvertOptions* options,
                               std::string* error);

// A four-character code of one to four characters (padded with spaces), or "full" or "DIB" in
// any case for full frames. False for anything else.
bool ParseFourCc(const char* text, uint32_t* fourcc);
// The code as four characters; characters that cannot be printed become '?'.
std::string FourCcText(uint32_t fourcc);
// Equal codes, letters compared without case (compressors register 'cvid' or 'CVID').
bool SameFourCc(uint32_t a, uint32_t b);

// True when the argument holds a wildcard ('*' or '?') in its last part, the only one expanded.
bool HasWildcard(const std::string& path);
// Where the target of source goes: -o as given, else the source's file name with .avi (.wav for
// -f wav, no extension for the folder of an image sequence), in the -d folder or beside the source.
std::string TargetPathFor(const std::string& source, const ConvertOptions& options);
// Characters of a full Windows path's root, which no folder can be made of: "C:\\" (3),
// "\\\\?\\C:\\" (7), "\\\\server\\share\\" and "\\\\?\\UNC\\server\\share\\" (up to the
// separator after the share, or the whole path when it ends there); 0 when path has none of them.
size_t PathRootLength(const std::string& path);
// Two full Windows paths naming the same file: case and separators do not count.
bool SameWindowsPath(const std::string& a, const std::string& b);

// The compressor's options as the dialog's chooser gives them: quality 0 to 10000 (0xFFFFFFFF for
// the compressor's default), key frames with their flag (none for the compressor's default).
CompressOptionValues SettingsFor(const ConvertOptions& options);

int FoldExitCode(int batch, int source);

// The target's name ends in ".avi", in any case.
bool HasAviExtension(const std::string& path);
// What an AVI file interface result (an AVIERR_ HRESULT) means, for a message.
std::string AviErrorText(uint32_t result);

// "45% 450/1000 frames 120 frames/s" after name. When width is above 0 the line holds at most
// width characters: the name is cut from the left first, then the counts from the right.
std::string ProgressLine(const std::string& name, int32_t percent, uint32_t done, uint32_t total,
                         double framesPerSecond, int width);
// One block of the progress file: source, frame, total_frames, percent, fps, out_bytes and
// progress=continue, or progress=end for the batch's last block; one "key=value\n" a line.
std::string ProgressBlock(const std::string& source, uint32_t done, uint32_t total, int32_t percent,
                          double framesPerSecond, uint64_t outBytes, bool end);
// "1 frame", "2 frames", "0 frames": the count with its word in the singular only for one.
std::string CountText(uint64_t count, const char* singular, const char* plural);
// What an image sequence or a WAV alone kept after a failure, after its cause: "the 3 images
// before it and their sound are kept", "the 1 image before it is kept", "no image was kept",
// "the sound of the 1 frame before it is kept".
std::string SequenceKeptText(uint32_t kept, bool images, bool sound);
// Binary units with their IEC names: "12.3 MiB", "850 KiB", "1.9 GiB", "312 bytes".
std::string SizeText(uint64_t bytes);
// The line of a finished source: "intro.bik -> intro.avi: 1000 frames, 87.9 MiB, 8.1 s, 123 frames/s".
std::string DoneLine(const std::string& source, const std::string& target, uint32_t frames, uint64_t bytes,
                     double seconds);
// The line of a source kept by -n: "intro.bik: skipped, intro.avi already holds its 1000 frames".
std::string SkippedLine(const std::string& source, const std::string& target, uint32_t frames);

struct BatchCounts {
    int converted = 0;
    int skipped = 0;
    int failed = 0;
    int stopped = 0;
    int notStarted = 0;
};
// The batch's last line: "3 of 3 movies converted", "1 of 5 movies converted, 1 skipped,
// 1 failed, 1 stopped, 1 not started".
std::string SummaryLine(const BatchCounts& counts);

extern const char UsageText[];
