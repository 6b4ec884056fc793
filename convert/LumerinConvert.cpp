// LumerinConvert: converts Bink movies into AVI files from a command line, with the same
// conversion as Lumerin's dialog (ConvertMovie on the conversion thread).
#include <windows.h>
#include <vfw.h>
#include <stdio.h>
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>
#include "BinkLibrary.h"
#include "ConvertLogic.h"
#include "ParallelBatch.h"
#include "SequenceSink.h"
#include "WideText.h"
#include "Version.h"
#include "converter/AviWriter.h"
#include "converter/AviSink.h"
#include "OpenDmlCheck.h"
#include "converter/ConversionWorker.h"
#include "converter/TargetFile.h"
#include "playback/BinkApi.h"

static_assert(static_cast<int32_t>(ConversionResult::SourceOpenFailed) == 1 &&
                  static_cast<int32_t>(ConversionResult::TargetWriteFailed) == 2 &&
                  static_cast<int32_t>(ConversionResult::TargetTooLarge) == 3,
              "ExitCodeForResult reads these values");

static const char Program[] = "LumerinConvert";

// Wildcards are expanded by the program itself, in UTF-16 (the C runtime's expansion is ANSI).
int _dowildcard = 0;

// Set by the console control handler; the conversion loop stops after the frame being written.
static std::atomic<unsigned long> stopEvent{0};
static std::atomic<bool> stopAsked{false};
// Set once the last file is closed: the system ends the process when a close handler returns.
static HANDLE finishedEvent = nullptr;

static void StopOn(DWORD event) {
    stopEvent.store(event);
    stopAsked.store(true);
    stopRequested.store(true);
    PassBatchStop(event);
}

static BOOL WINAPI OnConsoleEvent(DWORD event) {
    StopOn(event);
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

// ---- text out: Unicode to a console, UTF-8 to a pipe or a file --------------------------------

struct OutStream {
    HANDLE handle = nullptr;
    bool console = false;
};

static OutStream StandardOut(DWORD which) {
    OutStream out;
    out.handle = GetStdHandle(which);
    DWORD mode = 0;
    out.console = out.handle && out.handle != INVALID_HANDLE_VALUE && GetConsoleMode(out.handle, &mode);
    return out;
}

static OutStream errOut, stdOut;

// Writes UTF-8 text; line ends become CR LF outside a console, as text files on Windows have them.
static void Write(const OutStream& out, const std::string& text) {
    if (!out.handle || out.handle == INVALID_HANDLE_VALUE || text.empty()) return;
    DWORD written = 0;
    if (out.console) {
        const std::wstring wide = WideFromUtf8(text);
        WriteConsoleW(out.handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::string bytes;
    bytes.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    for (size_t done = 0; done < bytes.size(); done += written)
        if (!WriteFile(out.handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                       nullptr) ||
            written == 0)
            return;
}

static void Report(const std::string& name, const std::string& reason) {
    Write(errOut, std::string(Program) + ": " + name + ": " + reason + "\n");
}

static std::string SystemReason(DWORD error) {
    WCHAR text[512] = L"";
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                             text, 512, nullptr);
    while (n > 0 &&
           (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L'.' || text[n - 1] == L' '))
        text[--n] = 0;
    // Wine has no text of its own for this one.
    if (n == 0 && error == ERROR_FILE_TOO_LARGE) return "the drive takes no larger file (FAT32 ends files at 4 GiB)";
    if (n == 0) return "system error " + std::to_string(error);
    return Utf8FromWide(text);
}

// ---- files and folders, named in UTF-8, reached through the wide functions ----------------------

static std::string FullPath(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), n, &full[0], nullptr);
    if (got == 0 || got >= n) return path;
    full.resize(got);
    return Utf8FromWide(full);
}

static DWORD Attributes(const std::string& path) {
    return GetFileAttributesW(WideFromUtf8(path).c_str());
}

static bool FileSize(const std::string& path, uint64_t* size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(WideFromUtf8(path).c_str(), GetFileExInfoStandard, &data)) return false;
    *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

// Makes folder and the folders above it that are missing.
static bool MakeFolder(const std::string& folder, DWORD* error) {
    const std::wstring full = WideFromUtf8(FullPath(folder));
    DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        *error = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_ALREADY_EXISTS;
        return *error == 0;
    }
    for (size_t i = 3; i <= full.size(); i++) {
        if (i < full.size() && full[i] != L'\\' && full[i] != L'/') continue;
        const std::wstring part = full.substr(0, i);
        if (GetFileAttributesW(part.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            *error = GetLastError();
            return false;
        }
    }
    *error = 0;
    return true;
}

// The files (not folders) that match the wildcard in the last part of pattern, in name order,
// each as the pattern's folder part followed by the file's name.
static std::vector<std::string> Matches(const std::string& pattern) {
    std::vector<std::string> found;
    const std::string folder = pattern.substr(0, pattern.size() - FileNamePart(pattern).size());
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(WideFromUtf8(pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return found;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            found.push_back(folder + Utf8FromWide(data.cFileName));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    // The order of a folder's listing depends on the file system; a batch goes by name.
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return lstrcmpiW(WideFromUtf8(a).c_str(), WideFromUtf8(b).c_str()) < 0;
    });
    return found;
}

// Every source with its wildcards expanded; a pattern that matches nothing stays as typed.
static std::vector<std::string> ExpandWildcards(const std::vector<std::string>& typed) {
    std::vector<std::string> sources;
    for (const std::string& source : typed) {
        const std::vector<std::string> found =
            HasWildcard(source) ? Matches(source) : std::vector<std::string>();
        if (found.empty())
            sources.push_back(source);
        else
            sources.insert(sources.end(), found.begin(), found.end());
    }
    return sources;
}

// What tells two names of one file apart from two files: its identity; the full path where
// the file cannot be opened.
static std::string FileKey(const std::string& path) {
    FileIdentity id;
    if (IdentityOf(WideFromUtf8(path), &id))
        return "file:" + std::to_string(id.volume) + ":" + std::to_string(id.indexHigh) + ":" +
               std::to_string(id.indexLow);
    std::string full = FullPath(path);
    for (char& c : full)
        c = c == '/' ? '\\' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return "path:" + full;
}

// path in the ANSI code page, false when some character has no form there.
static bool AnsiForm(const std::wstring& path, std::string* ansi) {
    // Under a UTF-8 code page every name has a form, and the flags below are not allowed.
    const bool utf8 = GetACP() == CP_UTF8;
    BOOL usedDefault = FALSE;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL* used = utf8 ? nullptr : &usedDefault;
    const int n = WideCharToMultiByte(CP_ACP, flags, path.c_str(), -1, nullptr, 0, nullptr, used);
    if (n <= 0 || usedDefault) return false;
    std::vector<char> out(n);
    WideCharToMultiByte(CP_ACP, flags, path.c_str(), -1, out.data(), n, nullptr, used);
    if (usedDefault) return false;
    *ansi = out.data();
    return true;
}

// The name by which the Bink library, which takes ANSI names, can open source: its ANSI form,
// else the ANSI form of its short (8.3) name. False when there is neither.
static bool BinkNameFor(const std::string& source, std::string* ansi) {
    const std::wstring wide = WideFromUtf8(source);
    if (AnsiForm(wide, ansi)) return true;
    const DWORD n = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (n == 0) return false;
    std::wstring shortName(n, L'\0');
    const DWORD got = GetShortPathNameW(wide.c_str(), &shortName[0], n);
    if (got == 0 || got >= n) return false;
    shortName.resize(got);
    return AnsiForm(shortName, ansi);
}

// Frames a reader gets from target when it is a whole AVI file, judged from its bytes; -1 when
// it is not one.
static LONG WholeAviFrames(const std::string& target) {
    HANDLE file = CreateFileW(WideFromUtf8(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    HandleBytes bytes(file);
    const AviFileFacts facts = CheckAviFile(bytes);
    // A long movie's file is AVI 2.0.
    const OpenDmlFacts avi2 = facts.whole ? OpenDmlFacts() : CheckOpenDmlFile(bytes);
    CloseHandle(file);
    if (avi2.whole) return static_cast<LONG>(avi2.videoFrames);
    return facts.whole ? static_cast<LONG>(facts.videoFrames) : -1;
}

// What a failed conversion left, after its cause: "; the 89 frames that reached the file are kept".
static std::string KeptText(const std::string& target, const SinkReport& outcome) {
    if (outcome.kept)
        return "; the " + std::to_string(outcome.framesKept) + " frames that reached the file are kept";
    if (outcome.failure == SinkFailure::Replace)
        return "; it was left as it was, and the converted file is " + target + ".part";
    if (outcome.removed) return "; the damaged file was removed, the target is as it was";
    // Nothing was written: the cause says it all.
    if (outcome.failure == SinkFailure::Create) return "";
    return "; no file was kept";
}

// The cause of a failed write as the system gave it.
static std::string WriteFailureText(const SinkReport& outcome, uint32_t done, uint32_t total) {
    const std::string of = " of " + std::to_string(total);
    const std::string system = outcome.systemError ? SystemReason(outcome.systemError) : "";
    switch (outcome.failure) {
    case SinkFailure::Create:
        return "cannot be created: " + system;
    case SinkFailure::Streams:
        return "the AVI streams cannot be made: " + AviErrorText(outcome.systemError);
    case SinkFailure::Write:
        return "writing frame " + std::to_string(done + 1) + of + " failed: " +
               (HRESULT_FACILITY(outcome.systemError) == FACILITY_ITF ? AviErrorText(outcome.systemError)
                : outcome.systemError                                 ? system
                                      : "the file on disk fell behind (is the disk full?)");
    case SinkFailure::Close:
        return "closing the file failed: " +
               (outcome.systemError ? system : "the file on disk is not whole (is the disk full?)");
    case SinkFailure::Replace:
        return "cannot be replaced: " + system;
    default:
        return "writing frame " + std::to_string(done + 1) + of + " failed";
    }
}

// The frames of the movie, from the Bink library; false when it cannot open it.
static bool MovieFrames(const std::string& binkName, uint32_t* frames, bool* sound = nullptr) {
    // Opened as the conversion opens it: no reading thread, no sound track.
    BinkSetSoundTrack(0, nullptr);
    HBINK movie = BinkOpen(binkName.c_str(), BINK_NO_READ_THREAD | BINK_SND_TRACK);
    if (!movie) return false;
    *frames = movie->frameCount;
    if (sound) {
        HBINKTRACK track = BinkOpenTrack(movie, 0);
        *sound = track != nullptr;
        if (track) BinkCloseTrack(track);
    }
    BinkClose(movie);
    return true;
}

struct Compressor {
    uint32_t fccHandler;
    std::string name;
    std::string description;
};

static std::string Narrow(const WCHAR* text) {
    return Utf8FromWide(text);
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

static std::string CompressorRow(const std::string& code, const std::string& name, const std::string& what) {
    char row[512];
    snprintf(row, sizeof row, "%-6s %-16s %s\n", code.c_str(), name.c_str(), what.c_str());
    return row;
}

static int ListCompressors() {
    std::string text = CompressorRow("FOURCC", "NAME", "DESCRIPTION") +
                       CompressorRow("DIB", "full", "Full Frames (Uncompressed), the default");
    for (const Compressor& c : InstalledCompressors())
        text += CompressorRow(FourCcText(c.fccHandler), c.name, c.description);
    Write(stdOut, text);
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

// ---- progress ----------------------------------------------------------------------------------

struct Console {
    bool inPlace = false; // the error stream is a console: progress is rewritten in place
    int width = 0;
    size_t shownLength = 0; // characters
};

static Console OpenConsole() {
    Console console;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (errOut.console) {
        console.inPlace = true;
        // A line as wide as the buffer would wrap once the cursor passes its end.
        console.width =
            GetConsoleScreenBufferInfo(errOut.handle, &info) && info.dwSize.X > 1 ? info.dwSize.X - 1 : 79;
    }
    return console;
}

static void ShowInPlace(Console& console, const std::string& line) {
    const size_t length = WideFromUtf8(line).size();
    std::string padded = line;
    if (length < console.shownLength) padded.append(console.shownLength - length, ' ');
    Write(errOut, "\r" + padded);
    console.shownLength = length;
}

static void ClearInPlace(Console& console) {
    if (console.shownLength == 0) return;
    Write(errOut, "\r" + std::string(console.shownLength, ' ') + "\r");
    console.shownLength = 0;
}

static double Seconds() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The figures of one moment of a source's conversion, for every form of progress.
struct Moment {
    std::string source;
    uint32_t done = 0;
    uint32_t total = 0;
    double framesPerSecond = 0;
    uint64_t outBytes = 0;
};

struct Progress {
    Console console;
    bool lines = false; // a line at most once a second to the error stream (not a console)
    OutStream file;     // --progress
    bool fileOpened = false;
    bool ownsFile = false;
    Moment last;          // the last block written, repeated with progress=end at the batch's end
    double lineShown = 0; // when the last line, in place or not, was shown
    double blockWritten = 0;
};

static int32_t Percent(const Moment& m) {
    return m.total ? ProgressPercent(m.done, m.total) : 0;
}

static void WriteBlock(Progress& progress, const Moment& moment, double now) {
    if (!progress.fileOpened) return;
    Write(progress.file, ProgressBlock(moment.source, moment.done, moment.total, Percent(moment),
                                       moment.framesPerSecond, moment.outBytes, false));
    progress.last = moment;
    progress.blockWritten = now;
}

static void ShowMoment(Progress& progress, const Moment& moment, double now, bool quiet) {
    if (!quiet && progress.console.inPlace && now - progress.lineShown >= 0.25) {
        ShowInPlace(progress.console, ProgressLine(moment.source, Percent(moment), moment.done, moment.total,
                                                   moment.framesPerSecond, progress.console.width));
        progress.lineShown = now;
    } else if (!quiet && progress.lines && now - progress.lineShown >= 1.0) {
        Write(errOut, ProgressLine(moment.source, Percent(moment), moment.done, moment.total,
                                   moment.framesPerSecond, 0) +
                          "\n");
        progress.lineShown = now;
    }
    if (now - progress.blockWritten >= 1.0) WriteBlock(progress, moment, now);
}

enum class SourceEnd { Converted, Skipped, Failed, Stopped };

struct Batch {
    ConvertOptions options;
    AVICOMPRESSOPTIONS compress;
    Progress progress;
    std::vector<std::string> targetsSoFar; // full paths
    std::vector<std::string> sourcesSoFar; // the sources that wrote them
    bool extensionWarned = false;
};

// Runs the conversion thread on the job and shows its progress until it has ended.
static void RunConversion(Batch& batch, Moment& moment, const std::string& target, double started) {
    Progress& progress = batch.progress;
    double lastReported = 0;
    // Not the counts of the source before, until the thread sets its own.
    framesWritten.store(0);
    conversionJob.result.store(static_cast<int32_t>(ConversionResult::None));
    progress.lineShown = Seconds();
    if (!batch.options.quiet && progress.console.inPlace)
        ShowInPlace(progress.console,
                    ProgressLine(moment.source, 0, 0, moment.total, 0, progress.console.width));
    WriteBlock(progress, moment, progress.lineShown);
    if (!conversionWorker.Start(conversionJob)) return;
    // A stop asked for while the thread was being started.
    if (stopAsked.load()) stopRequested.store(true);
    while (conversionWorker.ThreadRunning()) {
        // After a source failure the thread waits to be stopped.
        if (conversionJob.result.load() == static_cast<int32_t>(ConversionResult::SourceOpenFailed)) break;
        const double now = Seconds();
        // The total is the one read before the start: the thread's own is 0 until it has the movie.
        moment.done = framesWritten.load();
        moment.framesPerSecond = now > started ? moment.done / (now - started) : 0;
        // The file grows under its temporary name until it is finished.
        FileSize(Utf8FromWide(TemporaryPathFor(WideFromUtf8(target))), &moment.outBytes);
        ShowMoment(progress, moment, now, batch.options.quiet);
        // A source of a -j batch reports to the batch.
        if (!batch.options.stopEvents.empty() && now - lastReported >= 0.25) {
            Write(stdOut, "progress " + std::to_string(moment.done) + " " + std::to_string(moment.total) + "\n");
            lastReported = now;
        }
        Sleep(20);
    }
    conversionWorker.Stop();
    if (progress.console.inPlace) ClearInPlace(progress.console);
    const double now = Seconds();
    moment.done = framesWritten.load();
    moment.framesPerSecond = now > started ? moment.done / (now - started) : 0;
    moment.outBytes = 0;
    FileSize(target, &moment.outBytes);
    WriteBlock(progress, moment, now);
}

// True, with the target reported, when it is the source by its path or the target of an earlier
// source of the batch.
static bool TargetTaken(const Batch& batch, const std::string& source, const std::string& target,
                        const std::string& fullTarget) {
    if (SameWindowsPath(fullTarget, FullPath(source))) {
        Report(target, "the target would be the source itself; name another with -o or -d");
        return true;
    }
    for (size_t i = 0; i < batch.targetsSoFar.size(); i++) {
        if (SameWindowsPath(fullTarget, batch.targetsSoFar[i])) {
            Report(target, "already the target of " + batch.sourcesSoFar[i] + " in this batch; not overwritten");
            return true;
        }
    }
    return false;
}

static SourceEnd ConvertSequenceSource(Batch& batch, const std::string& source, const std::string& binkName,
                                       int* code);

// -j's line of every running source, in place on a console.
static BatchDisplay BatchDisplayOf(Batch& batch) {
    BatchDisplay display;
    Console& console = batch.progress.console;
    if (!console.inPlace || batch.options.quiet) return display;
    display.width = console.width;
    display.show = [&console](const std::string& line) { ShowInPlace(console, line); };
    display.clear = [&console] { ClearInPlace(console); };
    return display;
}

static SourceEnd ConvertSource(Batch& batch, const std::string& source, int* code) {
    const DWORD sourceAttributes = Attributes(source);
    if (sourceAttributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (HasWildcard(source))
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
    std::string binkName;
    if (!BinkNameFor(source, &binkName)) {
        Report(source, "the name has no form in the ANSI code page (" + std::to_string(GetACP()) +
                           ") and no short 8.3 name, and the Bink library opens only such names; rename the "
                           "file or its folder");
        *code = ExitSourceFailed;
        return SourceEnd::Failed;
    }
    if (batch.options.format != OutputFormat::Avi) return ConvertSequenceSource(batch, source, binkName, code);

    const std::string target = TargetPathFor(source, batch.options);
    const std::string fullTarget = FullPath(target);
    *code = ExitTargetFailed;
    if (TargetTaken(batch, source, target, fullTarget)) return SourceEnd::Failed;
    const DWORD targetAttributes = Attributes(target);
    const bool targetExists = targetAttributes != INVALID_FILE_ATTRIBUTES;
    if (targetExists) {
        if (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            Report(target, "a folder of that name is in the way");
            return SourceEnd::Failed;
        }
        if (!batch.options.overwrite && !batch.options.skipComplete) {
            Report(target, "exists; -y overwrites it, -n keeps it when it holds the whole movie");
            return SourceEnd::Failed;
        }
    }
    Moment moment;
    moment.source = source;
    if (!MovieFrames(binkName, &moment.total)) {
        Report(source, "not a movie the Bink library can open");
        *code = ExitSourceFailed;
        return SourceEnd::Failed;
    }
    batch.targetsSoFar.push_back(fullTarget);
    batch.sourcesSoFar.push_back(source);
    if (targetExists && batch.options.skipComplete) {
        const LONG frames = WholeAviFrames(target);
        if (frames >= 0 && static_cast<uint32_t>(frames) == moment.total) {
            if (!batch.options.quiet) Write(errOut, SkippedLine(source, target, moment.total) + "\n");
            *code = ExitConverted;
            return SourceEnd::Skipped;
        }
    }

    if (!HasAviExtension(target) && !batch.extensionWarned) {
        Report(target, "not an .avi name; the file is written as AVI all the same");
        batch.extensionWarned = true;
    }

    conversionJob.sourcePath = binkName;
    conversionJob.targetPath = WideFromUtf8(target);
    conversionJob.videoOptions = batch.compress;
    // A stop before the first frame leaves no file, and the target as it was.
    conversionJob.keepEmptyFile = false;
    const double started = Seconds();
    RunConversion(batch, moment, target, started);
    const double seconds = Seconds() - started;
    const int32_t result = conversionJob.result.load();
    const SinkReport& outcome = conversionJob.outcome;
    const uint32_t done = moment.done;
    const uint32_t total = moment.total;
    // Frames as a reader finds them in the file left, not as they were handed over.
    const uint32_t kept = outcome.framesKept;
    const std::string of = " of " + std::to_string(total);
    uint64_t size = 0;

    switch (static_cast<ConversionResult>(result)) {
    case ConversionResult::SourceOpenFailed:
        Report(source, "not a movie the Bink library can open");
        *code = ExitSourceFailed;
        return SourceEnd::Failed;
    case ConversionResult::SourceReadFailed:
        Report(source, "reading the movie failed at frame " + std::to_string(conversionJob.failedFrame) + of +
                           KeptText(target, outcome));
        *code = ExitSourceFailed;
        return SourceEnd::Failed;
    case ConversionResult::TargetIsSource:
        Report(target, "the target would be the source itself; name another with -o or -d");
        return SourceEnd::Failed;
    case ConversionResult::TargetBusy:
        Report(target, "another conversion is writing it; not touched");
        return SourceEnd::Failed;
    case ConversionResult::TargetTooLarge:
        if (outcome.kept) {
            Report(target,
                   "stopped after frame " + std::to_string(kept) + of +
                       ": the AVI file would pass its size limit (2 GiB through the AVI file interface, "
                       "256 GiB as AVI 2.0); the part converted so far is kept");
            return SourceEnd::Failed;
        }
        Report(target, "stopped after frame " + std::to_string(done) + of +
                           ": the AVI file would pass its size limit (2 GiB through the AVI file interface, "
                           "256 GiB as AVI 2.0)" +
                           KeptText(target, outcome));
        return SourceEnd::Failed;
    case ConversionResult::None:
        break;
    default:
        Report(target, WriteFailureText(outcome, done, total) + KeptText(target, outcome));
        return SourceEnd::Failed;
    }

    if (stopAsked.load() && (total == 0 || done < total)) {
        *code = ExitStopped;
        if (!outcome.kept) {
            Report(source,
                   std::string("stopped by ") + StopCause() + " before the first frame; no file was kept");
        } else {
            FileSize(target, &size);
            Report(source, std::string("stopped by ") + StopCause() + " after frame " + std::to_string(kept) +
                               of + "; " + target + " holds the frames converted so far (" + SizeText(size) +
                               ")");
        }
        return SourceEnd::Stopped;
    }
    *code = ExitConverted;
    if (!batch.options.quiet) {
        FileSize(target, &size);
        Write(errOut, DoneLine(source, target, kept, size, seconds) + "\n");
    }
    return SourceEnd::Converted;
}

// ---- image sequences and WAV files --------------------------------------------------------------

static unsigned EncoderThreads(const Batch& batch) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const unsigned cpus = info.dwNumberOfProcessors ? info.dwNumberOfProcessors : 1;
    // Writing a TGA is a copy; a second thread only hides the file system's waits.
    if (batch.options.format == OutputFormat::Tga) return cpus > 1 ? 2 : 1;
    return cpus;
}

static SourceEnd ConvertSequenceSource(Batch& batch, const std::string& source, const std::string& binkName,
                                       int* code) {
    const OutputFormat format = batch.options.format;
    const bool images = IsImageFormat(format);
    const std::string target = TargetPathFor(source, batch.options);
    const std::string fullTarget = FullPath(target);
    *code = ExitTargetFailed;
    if (TargetTaken(batch, source, target, fullTarget)) return SourceEnd::Failed;
    Moment moment;
    moment.source = source;
    bool sound = false;
    if (!MovieFrames(binkName, &moment.total, &sound)) {
        Report(source, "not a movie the Bink library can open");
        *code = ExitSourceFailed;
        return SourceEnd::Failed;
    }

    SequenceTarget out;
    out.format = format;
    out.threads = EncoderThreads(batch);
    out.movieName = FileNamePart(source);
    bool existing = false;
    if (images) {
        out.folder = WideFromUtf8(fullTarget);
        out.base = WideFromUtf8(SequenceBaseName(source));
        DWORD error = 0;
        if (!MakeFolder(target, &error)) {
            Report(target, "cannot make the folder: " + (error == ERROR_ALREADY_EXISTS
                                                              ? std::string("a file of that name is in the way")
                                                              : SystemReason(error)));
            return SourceEnd::Failed;
        }
        existing = SequenceFilesExist(out);
        if (existing && !batch.options.overwrite && !batch.options.skipComplete) {
            Report(target, "holds images of " + SequenceBaseName(source) +
                               " already; -y overwrites them, -n keeps them when they hold the whole movie");
            return SourceEnd::Failed;
        }
    } else {
        // The WAV's own name: the writer adds the extension.
        const size_t nameStart = fullTarget.size() - FileNamePart(fullTarget).size();
        std::string stem = fullTarget.substr(nameStart);
        if (stem.size() > 4 && SameWindowsPath(stem.substr(stem.size() - 4), ".wav")) stem.resize(stem.size() - 4);
        out.folder = WideFromUtf8(fullTarget.substr(0, nameStart));
        out.base = WideFromUtf8(stem);
        const DWORD attributes = GetFileAttributesW(WavPath(out).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            Report(target, "a folder of that name is in the way");
            return SourceEnd::Failed;
        }
        existing = attributes != INVALID_FILE_ATTRIBUTES;
        if (existing && !batch.options.overwrite && !batch.options.skipComplete) {
            Report(target, "exists; -y overwrites it, -n keeps it when it holds the whole movie");
            return SourceEnd::Failed;
        }
    }
    batch.targetsSoFar.push_back(fullTarget);
    batch.sourcesSoFar.push_back(source);
    if (existing && batch.options.skipComplete && SequenceComplete(out, moment.total, sound)) {
        if (!batch.options.quiet) Write(errOut, SkippedLine(source, target, moment.total) + "\n");
        *code = ExitConverted;
        return SourceEnd::Skipped;
    }

    SequenceSink sink(out);
    conversionJob.sourcePath = binkName;
    conversionJob.targetPath = WideFromUtf8(target);
    conversionJob.sink = &sink;
    const double started = Seconds();
    RunConversion(batch, moment, target, started);
    conversionJob.sink = nullptr;
    const double seconds = Seconds() - started;
    const SinkReport& report = sink.Report();
    const uint32_t total = moment.total;
    const std::string kept = std::to_string(report.framesKept);
    const std::string of = kept + " of " + std::to_string(total);
    const std::string what = images ? "the " + kept + " images before it" +
                                          (GetFileAttributesW(WavPath(out).c_str()) != INVALID_FILE_ATTRIBUTES
                                               ? " and their sound"
                                               : "") +
                                          " are kept"
                                    : "the sound of the " + kept + " frames before it is kept";
    switch (static_cast<ConversionResult>(conversionJob.result.load())) {
    case ConversionResult::SourceOpenFailed:
        Report(source, "not a movie the Bink library can open");
        *code = ExitSourceFailed;
        return SourceEnd::Failed;
    case ConversionResult::SourceReadFailed:
        Report(source, "reading the movie failed at frame " + std::to_string(conversionJob.failedFrame) + "; " + what);
        *code = ExitSourceFailed;
        return SourceEnd::Failed;
    case ConversionResult::TargetTooLarge:
        Report(target, "stopped after frame " + of + ": the WAV file would pass the 4 GiB limit of its format; " +
                           what);
        return SourceEnd::Failed;
    case ConversionResult::TargetBusy:
        Report(target, "another conversion is writing it; not touched");
        return SourceEnd::Failed;
    case ConversionResult::None:
        break;
    default:
        if (sink.NoSound()) {
            Report(source, "the movie has no sound; -f wav has nothing to write");
            *code = ExitSourceFailed;
        } else if (report.framesKept == 0) {
            Report(target, "cannot be written: " + SystemReason(report.systemError) + "; nothing was kept");
        } else {
            Report(target, "writing failed after frame " + of + ": " + SystemReason(report.systemError) + "; " + what);
        }
        return SourceEnd::Failed;
    }
    if (stopAsked.load() && (total == 0 || report.framesKept < total)) {
        *code = ExitStopped;
        if (report.framesKept == 0)
            Report(source, std::string("stopped by ") + StopCause() + " before the first frame; nothing was kept");
        else
            Report(source, std::string("stopped by ") + StopCause() + " after frame " + of + "; " + target +
                               " holds the frames converted so far (" + SizeText(sink.BytesKept()) + ")");
        return SourceEnd::Stopped;
    }
    *code = ExitConverted;
    if (!batch.options.quiet) Write(errOut, DoneLine(source, target, report.framesKept, sink.BytesKept(), seconds) + "\n");
    return SourceEnd::Converted;
}

static bool OpenProgressFile(Batch& batch) {
    const std::string& name = batch.options.progressFile;
    if (name.empty()) return true;
    if (name == "-") {
        batch.progress.file = stdOut;
    } else {
        HANDLE file = CreateFileW(WideFromUtf8(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            Report(name, "cannot write the progress file: " + SystemReason(GetLastError()));
            return false;
        }
        batch.progress.file.handle = file;
        batch.progress.ownsFile = true;
    }
    batch.progress.fileOpened = true;
    return true;
}

// The sources with their wildcards expanded; one file named twice ("*.bik intro.bik") once.
static std::vector<std::string> UniqueSources(const std::vector<std::string>& given) {
    std::vector<std::string> keys;
    std::vector<std::string> unique;
    for (const std::string& source : ExpandWildcards(given)) {
        const std::string key = FileKey(source);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(key);
        unique.push_back(source);
    }
    return unique;
}

static int RunBatch(Batch& batch) {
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
    if (!OpenProgressFile(batch)) return ExitTargetFailed;
    int code = ExitConverted;
    BatchCounts counts;
    const std::vector<std::string> unique = UniqueSources(batch.options.sources);
    for (const std::string& source : unique) {
        if (stopAsked.load()) {
            // A process of a -j batch has this one source, which the batch counts as stopped.
            if (!batch.options.stopEvents.empty()) {
                Report(source, std::string("stopped by ") + StopCause() + " before the first frame; nothing was kept");
                counts.stopped++;
                code = FoldExitCode(code, ExitStopped);
                continue;
            }
            counts.notStarted++;
            continue;
        }
        int sourceCode = ExitConverted;
        switch (ConvertSource(batch, source, &sourceCode)) {
        case SourceEnd::Converted:
            counts.converted++;
            break;
        case SourceEnd::Skipped:
            counts.skipped++;
            // A source of a -j batch tells the batch, which sees only the exit code.
            if (!batch.options.stopEvents.empty()) Write(stdOut, "skipped\n");
            break;
        case SourceEnd::Failed:
            counts.failed++;
            break;
        case SourceEnd::Stopped:
            counts.stopped++;
            break;
        }
        code = FoldExitCode(code, sourceCode);
    }
    if (counts.notStarted) code = FoldExitCode(code, ExitStopped);
    if (unique.size() > 1 && (!batch.options.quiet || code != ExitConverted))
        Write(errOut, std::string(Program) + ": " + SummaryLine(counts) + "\n");
    Progress& progress = batch.progress;
    if (progress.fileOpened) {
        const Moment& m = progress.last;
        Write(progress.file,
              ProgressBlock(m.source, m.done, m.total, Percent(m), m.framesPerSecond, m.outBytes, true));
        if (progress.ownsFile) CloseHandle(progress.file.handle);
    }
    return code;
}

static void Warn(const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings)
        Write(errOut, std::string(Program) + ": warning: " + warning + "\n");
}

int wmain(int argc, wchar_t** argv) {
    errOut = StandardOut(STD_ERROR_HANDLE);
    stdOut = StandardOut(STD_OUTPUT_HANDLE);
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++)
        args.push_back(Utf8FromWide(argv[i]));
    std::vector<const char*> argPointers;
    for (const std::string& arg : args)
        argPointers.push_back(arg.c_str());

    Batch batch;
    std::string error;
    switch (
        ParseCommandLine(static_cast<int>(argPointers.size()), argPointers.data(), &batch.options, &error)) {
    case CommandAction::Help:
        Write(stdOut, UsageText);
        return ExitConverted;
    case CommandAction::Version:
        Write(stdOut, std::string(Program) + " " + LUMERIN_VERSION_TEXT + "\n");
        return ExitConverted;
    case CommandAction::ListCodecs:
        Warn(batch.options.warnings);
        return ListCompressors();
    case CommandAction::UsageError:
        if (error.empty())
            Write(errOut, UsageText);
        else
            Write(errOut, std::string(Program) + ": " + error + "\nTry '" + Program + " --help' for more.\n");
        return ExitUsage;
    case CommandAction::Convert:
        break;
    }
    Warn(batch.options.warnings);
    uint32_t fccHandler = 0;
    if (!FindCompressor(batch.options.compressor, &fccHandler)) {
        Write(errOut, std::string(Program) + ": -c " + FourCcText(batch.options.compressor) +
                          ": no such video compressor is installed (--codecs lists them)\n");
        return ExitUsage;
    }
    std::string libraryProblem;
    if (!LoadBinkLibrary(&libraryProblem)) {
        Write(errOut, std::string(Program) + ": " + libraryProblem + "\n");
        return ExitSourceFailed;
    }
    CompressOptionValues settings = SettingsFor(batch.options);
    settings.fccHandler = fccHandler; // the installed compressor's own spelling of the code
    batch.compress = AviCompressOptions(settings);
    batch.progress.console = OpenConsole();
    batch.progress.lines = !errOut.console;

    finishedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    // A source of a -j batch: the batch passes Ctrl+C on.
    if (!batch.options.stopEvents.empty() &&
        !WatchBatchStop(batch.options.stopEvents, [](unsigned long cause) { StopOn(static_cast<DWORD>(cause)); })) {
        Write(errOut, std::string(Program) + ": --stop-events " + batch.options.stopEvents +
                          ": not the events of a batch\n");
        return ExitUsage;
    }
    ConvertOptions parallel = batch.options;
    if (batch.options.jobs > 1) parallel.sources = UniqueSources(batch.options.sources);
    // A pattern given alone is known to be several sources only now.
    if (parallel.jobs > 1 && parallel.sources.size() > 1 && batch.options.sources.size() == 1 &&
        !batch.options.progressFile.empty())
        Warn({"--progress is not written by a -j batch; ignored"});
    const int code = parallel.jobs > 1 && parallel.sources.size() > 1
                         ? RunParallelBatch(parallel, stopAsked, stopEvent, BatchDisplayOf(batch), true)
                         : RunBatch(batch);
    // The batch that started this process counts a source only with this line: a process that
    // was killed may leave any exit code.
    if (!batch.options.stopEvents.empty()) Write(stdOut, "ended " + std::to_string(code) + "\n");
    SetEvent(finishedEvent);
    return code;
}
