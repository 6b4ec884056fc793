// LumerinConvert: converts Bink movies into AVI files from a command line, with the same
// conversion as Lumerin's dialog (ConvertMovie on the conversion thread).
#include <windows.h>
#include <vfw.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "ConvertLogic.h"
#include "Version.h"
#include "converter/AviWriter.h"
#include "converter/ConversionWorker.h"

static_assert(static_cast<int32_t>(ConversionResult::SourceOpenFailed) == 1 &&
                  static_cast<int32_t>(ConversionResult::TargetWriteFailed) == 2 &&
                  static_cast<int32_t>(ConversionResult::TargetTooLarge) == 3,
              "ExitCodeForResult reads these values");

static const char Program[] = "LumerinConvert";

// The C runtime expands wildcards in the arguments (a console does not): "Movies\*.bik" names
// every movie of the folder; a pattern that matches nothing stays as typed.
int _dowildcard = -1;

// Set by the console control handler; the conversion loop stops after the frame being written.
static std::atomic<DWORD> stopEvent{0};
static std::atomic<bool> stopAsked{false};
// Set once the last file is closed: the system ends the process when a close handler returns.
static HANDLE finishedEvent = nullptr;

static BOOL WINAPI OnConsoleEvent(DWORD event) {
    stopEvent.store(event);
    stopAsked.store(true);
    stopRequested.store(true);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(finishedEvent, INFINITE);
    return TRUE;
}

static const char* StopCause() {
    switch (stopEvent.load()) {
    case CTRL_C_EVENT:
        return "Ctrl+C";
    case CTRL_BREAK_EVENT:
        return "Ctrl+Break";
    default:
        return "the console closing";
    }
}

static void Report(const std::string& name, const std::string& reason) {
    fprintf(stderr, "%s: %s: %s\n", Program, name.c_str(), reason.c_str());
    fflush(stderr);
}

static std::string SystemReason(DWORD error) {
    char text[256] = "";
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                             text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.' || text[n - 1] == ' '))
        text[--n] = 0;
    if (n == 0) snprintf(text, sizeof text, "system error %lu", static_cast<unsigned long>(error));
    return text;
}

static std::string FullPath(const std::string& path) {
    char full[MAX_PATH * 2];
    DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? std::string(full) : path;
}

static bool FileSize(const std::string& path, uint64_t* size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

// Makes folder and the folders above it that are missing.
static bool MakeFolder(const std::string& folder, DWORD* error) {
    const std::string full = FullPath(folder);
    DWORD attributes = GetFileAttributesA(full.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        *error = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_ALREADY_EXISTS;
        return *error == 0;
    }
    for (size_t i = 3; i <= full.size(); i++) {
        if (i < full.size() && full[i] != '\\' && full[i] != '/') continue;
        const std::string part = full.substr(0, i);
        if (GetFileAttributesA(part.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            *error = GetLastError();
            return false;
        }
    }
    *error = 0;
    return true;
}

// Frames of the video stream in a closed AVI file, or -1 when it cannot be read as one.
static LONG AviFramesReadable(const std::string& path) {
    LONG frames = -1;
    AVIFileInit();
    PAVIFILE file = nullptr;
    if (AVIFileOpenA(&file, path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr) == 0) {
        PAVISTREAM stream = nullptr;
        if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == 0) {
            frames = AVIStreamLength(stream);
            AVIStreamRelease(stream);
        }
        AVIFileRelease(file);
    }
    AVIFileExit();
    return frames;
}

struct Compressor {
    uint32_t fccHandler;
    std::string name;
    std::string description;
};

static std::string Narrow(const WCHAR* text) {
    char out[512];
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof out, nullptr, nullptr) <= 0) return "";
    return out;
}

static std::vector<Compressor> InstalledCompressors() {
    std::vector<Compressor> list;
    ICINFO info;
    for (DWORD i = 0;
         memset(&info, 0, sizeof info), info.dwSize = sizeof info, ICInfo(ICTYPE_VIDEO, i, &info); i++) {
        Compressor c = {info.fccHandler, "", ""};
        HIC hic = ICOpen(ICTYPE_VIDEO, info.fccHandler, ICMODE_QUERY);
        if (hic) {
            ICINFO details;
            memset(&details, 0, sizeof details);
            details.dwSize = sizeof details;
            if (ICGetInfo(hic, &details, sizeof details)) {
                c.name = Narrow(details.szName);
                c.description = Narrow(details.szDescription);
            }
            ICClose(hic);
        }
        list.push_back(c);
    }
    return list;
}

static int ListCompressors() {
    printf("%-6s %-16s %s\n", "FOURCC", "NAME", "DESCRIPTION");
    printf("%-6s %-16s %s\n", "DIB", "full", "Full Frames (Uncompressed), the default");
    for (const Compressor& c : InstalledCompressors())
        printf("%-6s %-16s %s\n", FourCcText(c.fccHandler).c_str(), c.name.c_str(), c.description.c_str());
    return ExitConverted;
}

// The installed compressor's own code for what was typed, or false when none matches.
static bool FindCompressor(uint32_t typed, uint32_t* installed) {
    if (typed == FourCcFullFrames) {
        *installed = typed;
        return true;
    }
    for (const Compressor& c : InstalledCompressors()) {
        if (SameFourCc(c.fccHandler, typed)) {
            *installed = c.fccHandler;
            return true;
        }
    }
    return false;
}

struct Console {
    bool inPlace = false; // the error stream is a console: progress is rewritten in place
    int width = 0;
    size_t shownLength = 0;
};

static Console OpenConsole() {
    Console console;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (err != INVALID_HANDLE_VALUE && err && GetConsoleMode(err, &mode)) {
        console.inPlace = true;
        console.width = GetConsoleScreenBufferInfo(err, &info) ? info.dwSize.X - 1 : 79;
    }
    return console;
}

static void ShowInPlace(Console& console, const std::string& line) {
    std::string padded = line;
    if (padded.size() < console.shownLength) padded.append(console.shownLength - padded.size(), ' ');
    fprintf(stderr, "\r%s", padded.c_str());
    fflush(stderr);
    console.shownLength = line.size();
}

static void ClearInPlace(Console& console) {
    if (console.shownLength == 0) return;
    fprintf(stderr, "\r%s\r", std::string(console.shownLength, ' ').c_str());
    fflush(stderr);
    console.shownLength = 0;
}

static double Seconds() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

enum class SourceEnd { Converted, Failed, Stopped };

struct Batch {
    ConvertOptions options;
    AVICOMPRESSOPTIONS compress;
    Console console;
    std::vector<std::string> targetsSoFar; // full paths
    std::vector<std::string> sourcesSoFar; // the sources that wrote them
};

// Runs the conversion thread on job and shows its progress until it has ended.
static void RunConversion(Batch& batch, const std::string& source, double started) {
    double lastShown = 0;
    conversionJob.result.store(static_cast<int32_t>(ConversionResult::None));
    if (!conversionWorker.Start(conversionJob)) return;
    // A stop asked for while the thread was being started.
    if (stopAsked.load()) stopRequested.store(true);
    while (conversionWorker.ThreadRunning()) {
        // After a source failure the thread waits to be stopped.
        if (conversionJob.result.load() == static_cast<int32_t>(ConversionResult::SourceOpenFailed)) break;
        const double now = Seconds();
        if (batch.console.inPlace && !batch.options.quiet && now - lastShown >= 0.25) {
            const uint32_t done = framesWritten.load();
            ShowInPlace(batch.console,
                        ProgressLine(source, progressPercent.load(), done, movieFrameCount.load(),
                                     done / (now - started), batch.console.width));
            lastShown = now;
        }
        Sleep(20);
    }
    conversionWorker.Stop();
    if (batch.console.inPlace) ClearInPlace(batch.console);
}

static SourceEnd ConvertSource(Batch& batch, const std::string& source, int* code) {
    const std::string target = TargetPathFor(source, batch.options);
    const DWORD sourceAttributes = GetFileAttributesA(source.c_str());
    if (sourceAttributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (source.find_first_of("*?") != std::string::npos)
            Report(source, "no file matches");
        else
            Report(source, error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                               ? "no such file"
                               : SystemReason(error));
        *code = ExitSourceFailed;
        return SourceEnd::Failed;
    }
    if (sourceAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        Report(source, "a folder, not a movie");
        *code = ExitSourceFailed;
        return SourceEnd::Failed;
    }

    const std::string fullTarget = FullPath(target);
    *code = ExitTargetFailed;
    if (SameWindowsPath(fullTarget, FullPath(source))) {
        Report(target, "the target would be the source itself; name another with -o or -d");
        return SourceEnd::Failed;
    }
    for (size_t i = 0; i < batch.targetsSoFar.size(); i++) {
        if (SameWindowsPath(fullTarget, batch.targetsSoFar[i])) {
            Report(target,
                   "already the target of " + batch.sourcesSoFar[i] + " in this batch; not overwritten");
            return SourceEnd::Failed;
        }
    }
    const DWORD targetAttributes = GetFileAttributesA(target.c_str());
    if (targetAttributes != INVALID_FILE_ATTRIBUTES) {
        if (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            Report(target, "a folder of that name is in the way");
            return SourceEnd::Failed;
        }
        if (!batch.options.overwrite) {
            Report(target, "exists; -y overwrites it");
            return SourceEnd::Failed;
        }
    }
    batch.targetsSoFar.push_back(fullTarget);
    batch.sourcesSoFar.push_back(source);

    conversionJob.sourcePath = source;
    conversionJob.targetPath = target;
    conversionJob.videoOptions = batch.compress;
    const double started = Seconds();
    RunConversion(batch, source, started);
    const double seconds = Seconds() - started;
    const int32_t result = conversionJob.result.load();
    const uint32_t done = framesWritten.load();
    const uint32_t total = movieFrameCount.load();
    uint64_t size = 0;

    switch (static_cast<ConversionResult>(result)) {
    case ConversionResult::SourceOpenFailed:
        Report(source, "not a movie the Bink library can open");
        *code = ExitSourceFailed;
        return SourceEnd::Failed;
    case ConversionResult::TargetTooLarge:
        Report(target, "stopped after frame " + std::to_string(done) + " of " + std::to_string(total) +
                           ": the AVI file would pass the 2 GB limit of the AVI file interface; the part "
                           "converted so far is kept");
        return SourceEnd::Failed;
    case ConversionResult::None:
        break;
    default: {
        if (GetFileAttributesA(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
            Report(target, "cannot be created (is the folder missing or not writable?)");
            return SourceEnd::Failed;
        }
        // A file without frames, or one the interface can no longer read, is of no use.
        const LONG readable = done > 0 ? AviFramesReadable(target) : -1;
        if (readable > 0) {
            Report(target, "writing failed after frame " + std::to_string(done) + " of " +
                               std::to_string(total) + " (is the disk full?); the " +
                               std::to_string(readable) + " frames that reached the file are kept");
        } else {
            DeleteFileA(target.c_str());
            Report(target,
                   done > 0 ? "writing failed after frame " + std::to_string(done) + " of " +
                                  std::to_string(total) + " (is the disk full?); the damaged file was removed"
                            : "the AVI streams cannot be made (does the compressor take 24-bit frames of "
                              "this size?); the file was removed");
        }
        return SourceEnd::Failed;
    }
    }

    if (stopAsked.load() && (total == 0 || done < total)) {
        *code = ExitStopped;
        if (done == 0) {
            DeleteFileA(target.c_str());
            Report(source,
                   std::string("stopped by ") + StopCause() + " before the first frame; no file was kept");
        } else {
            FileSize(target, &size);
            Report(source, std::string("stopped by ") + StopCause() + " after frame " + std::to_string(done) +
                               " of " + std::to_string(total) + "; " + target +
                               " holds the frames converted so far (" + SizeText(size) + ")");
        }
        return SourceEnd::Stopped;
    }
    *code = ExitConverted;
    if (!batch.options.quiet) {
        FileSize(target, &size);
        fprintf(stderr, "%s\n", DoneLine(source, target, done, size, seconds).c_str());
        fflush(stderr);
    }
    return SourceEnd::Converted;
}

static int RunBatch(Batch& batch) {
    int code = ExitConverted;
    if (!batch.options.targetFolder.empty()) {
        DWORD error = 0;
        if (!MakeFolder(batch.options.targetFolder, &error)) {
            Report(batch.options.targetFolder,
                   "cannot make the folder: " + (error == ERROR_ALREADY_EXISTS
                                                     ? "a file of that name is in the way"
                                                     : SystemReason(error)));
            return ExitTargetFailed;
        }
    }
    BatchCounts counts;
    int& converted = counts.converted;
    int& failed = counts.failed;
    int& stopped = counts.stopped;
    int& notStarted = counts.notStarted;
    for (const std::string& source : batch.options.sources) {
        if (stopAsked.load()) {
            notStarted++;
            continue;
        }
        int sourceCode = ExitConverted;
        switch (ConvertSource(batch, source, &sourceCode)) {
        case SourceEnd::Converted:
            converted++;
            break;
        case SourceEnd::Failed:
            failed++;
            break;
        case SourceEnd::Stopped:
            stopped++;
            break;
        }
        code = FoldExitCode(code, sourceCode);
    }
    if (notStarted) code = FoldExitCode(code, ExitStopped);
    if (batch.options.sources.size() > 1 && (!batch.options.quiet || code != ExitConverted))
        fprintf(stderr, "%s: %s\n", Program, SummaryLine(counts).c_str());
    return code;
}

int main(int argc, char** argv) {
    Batch batch;
    std::string error;
    switch (ParseCommandLine(argc - 1, argv + 1, &batch.options, &error)) {
    case CommandAction::Help:
        fputs(UsageText, stdout);
        return ExitConverted;
    case CommandAction::Version:
        printf("%s %s\n", Program, LUMERIN_VERSION_TEXT);
        return ExitConverted;
    case CommandAction::ListCodecs:
        return ListCompressors();
    case CommandAction::UsageError:
        if (error.empty())
            fputs(UsageText, stderr);
        else
            fprintf(stderr, "%s: %s\nTry '%s --help' for more.\n", Program, error.c_str(), Program);
        return ExitUsage;
    case CommandAction::Convert:
        break;
    }
    uint32_t fccHandler = 0;
    if (!FindCompressor(batch.options.compressor, &fccHandler)) {
        fprintf(stderr, "%s: -c %s: no such video compressor is installed (--codecs lists them)\n", Program,
                FourCcText(batch.options.compressor).c_str());
        return ExitUsage;
    }
    CompressOptionValues settings = SettingsFor(batch.options);
    settings.fccHandler = fccHandler; // the installed compressor's own spelling of the code
    batch.compress = AviCompressOptions(settings);
    batch.console = OpenConsole();

    finishedEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    const int code = RunBatch(batch);
    fflush(stderr);
    fflush(stdout);
    SetEvent(finishedEvent);
    return code;
}
