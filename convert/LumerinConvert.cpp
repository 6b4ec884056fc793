// LumerinConvert: converts Bink movies into AVI files, image sequences or WAV files from a command
// line, with the conversion Lumerin's dialog uses (lumerin_conversion). This file holds the
// program's start, its stop on Ctrl+C and the batch of sources one after another; the parts are
// the console output (ConsoleOut), files and names (Files), compressors (Compressors), progress
// (Progress), the conversion of one source (SourceConversion) and the -j batch (ParallelBatch).
#include <windows.h>
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>
#include "AviWriter.h"
#include "BinkApi.h"
#include "BinkLibrary.h"
#include "Compressors.h"
#include "ConsoleOut.h"
#include "ConvertLogic.h"
#include "Files.h"
#include "MovieInfo.h"
#include "ParallelBatch.h"
#include "Progress.h"
#include "SourceConversion.h"
#include "Version.h"
#include "WideText.h"
#include "WorkerProtocol.h"

// Wildcards are expanded by the program itself, in UTF-16 (the C runtime's expansion is ANSI).
int _dowildcard = 0;

// The one conversion of this process at a time.
static ConversionJob conversionJob;
static ConversionWorker conversionWorker;

// Set by the console control handler; the conversion loop stops after the frame being written.
static std::atomic<unsigned long> stopEvent{0};
// Kept apart from stopEvent because CTRL_C_EVENT is 0, the same as stopEvent's initial value: the
// event alone cannot tell whether a stop was asked for.
static std::atomic<bool> stopAsked{false};
// Set once the last file is closed: the system ends the process when a close handler returns.
static HANDLE finishedEvent = nullptr;

static void StopOn(DWORD event) {
    stopEvent.store(event);
    stopAsked.store(true);
    conversionJob.stopRequested.store(true);
    PassBatchStop(event);
}

// The system calls this on a thread of its own, while the conversion goes on; hence the atomics.
// Returning TRUE keeps the default handler, which would end the process at once, from running, so
// the batch can finish its file and report. For the closing events the wait lasts until wmain has
// set finishedEvent.
static BOOL WINAPI OnConsoleEvent(DWORD event) {
    StopOn(event);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(finishedEvent, INFINITE);
    return TRUE;
}

// Has a meaning only once stopAsked is set, as the initial 0 reads as Ctrl+C. The default covers
// the close, logoff and shutdown events.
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

static int RunBatch(Batch& batch) {
    if (!batch.options.targetFolder.empty()) {
        DWORD error = 0;
        if (!MakeFolder(batch.options.targetFolder, &error)) {
            Report(batch.options.targetFolder, FolderFailureText(error));
            return ExitTargetFailed;
        }
    }
    if (!OpenProgressFile(batch.progress, batch.options.progressFile)) return ExitTargetFailed;
    int code = ExitConverted;
    BatchCounts counts;
    const std::vector<std::string> unique = UniqueSources(batch.options.sources);
    // The target an earlier source of a -j batch took (passed on by the batch).
    if (!batch.options.takenBy.empty() && unique.size() == 1)
        batch.claims.Claim(
            batch.claims.Add(batch.options.takenBy, FullPath(TargetPathFor(unique[0], batch.options))));
    for (const std::string& source : unique) {
        if (stopAsked.load()) {
            // A process of a -j batch has this one source, which the batch counts as stopped.
            if (!batch.options.stopEvents.empty()) {
                Report(source, std::string("stopped by ") + StopCause() +
                                   " before the first frame; nothing was kept");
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
    CloseProgressFile(batch.progress);
    return code;
}

// --info: every source's facts from the Bink library, nothing written but the text.
static int RunInfo(const ConvertOptions& options) {
    std::vector<MovieFacts> movies;
    std::vector<std::string> keys;
    int code = ExitConverted;
    for (const std::string& source : ExpandWildcards(options.sources)) {
        MovieFacts facts;
        facts.source = source;
        // One file named twice is shown once: by its full path, which needs no look at the disk
        // (under Wine each look is a round trip to its server); one look then gives its kind and size.
        std::string key = "path:" + FullPath(source);
        for (char& c : key)
            c = c == '/' ? '\\' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(key);
        WIN32_FILE_ATTRIBUTE_DATA about;
        std::string binkName;
        if (GetFileAttributesExW(WideFromUtf8(source).c_str(), GetFileExInfoStandard, &about) &&
            !(about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            facts.fileBytes = (static_cast<uint64_t>(about.nFileSizeHigh) << 32) | about.nFileSizeLow;
            if (!BinkNameFor(source, &binkName)) facts.error = SourceProblem(source, &binkName);
        } else {
            facts.error = SourceProblem(source, &binkName);
        }
        HBINK movie = nullptr;
        if (facts.error.empty()) {
            BinkSetSoundTrack(0, nullptr);
            movie = BinkOpen(binkName.c_str(), BINK_NO_READ_THREAD | BINK_SND_TRACK);
            if (!movie) facts.error = "not a movie the Bink library can open";
        }
        if (movie) {
            facts.width = movie->width;
            facts.height = movie->height;
            facts.rate = movie->frameRate;
            facts.divisor = movie->frameRateDiv;
            facts.frames = movie->frameCount;
            if (HBINKTRACK track = BinkOpenTrack(movie, 0)) {
                facts.sound = true;
                facts.soundRate = track->frequency;
                facts.soundBits = static_cast<uint16_t>(track->bits);
                facts.soundChannels = static_cast<uint16_t>(track->channels);
                BinkCloseTrack(track);
            }
            BinkClose(movie);
        }
        if (!facts.error.empty()) {
            Report(source, facts.error);
            code = FoldExitCode(code, ExitSourceFailed);
        }
        movies.push_back(facts);
    }
    Write(stdOut, options.json ? InfoJson(movies) : InfoTable(movies));
    return code;
}

// A worker of a -j batch: the sources come one at a time on standard input, and each ends with
// its code on standard output (after "claimed" when it took its target and "skipped" when -n
// kept it). The batch decides which sources may write which targets, so what this process
// converted before counts for nothing.
static int RunWorker(Batch& batch) {
    if (!batch.options.targetFolder.empty()) {
        DWORD error = 0;
        MakeFolder(batch.options.targetFolder, &error);
    }
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    LineSplitter lines;
    char buffer[4096];
    DWORD got = 0;
    int code = ExitConverted;
    std::string line;
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        lines.Add(buffer, got);
        while (lines.Next(&line)) {
            WorkerMessage m;
            if (!DecodeWorkerMessage(line, &m) || m.kind != WorkerMessage::Kind::Convert) continue;
            batch.claims = TargetClaims();
            // The batch's word on the target: an earlier source of the batch took it.
            if (!m.takenBy.empty())
                batch.claims.Claim(
                    batch.claims.Add(m.takenBy, FullPath(TargetPathFor(m.source, batch.options))));
            int sourceCode = ExitConverted;
            if (stopAsked.load()) {
                Report(m.source, std::string("stopped by ") + StopCause() +
                                     " before the first frame; nothing was kept");
                sourceCode = ExitStopped;
            } else if (ConvertSource(batch, m.source, &sourceCode) == SourceEnd::Skipped) {
                WorkerMessage skipped;
                skipped.kind = WorkerMessage::Kind::Skipped;
                Write(stdOut, EncodeWorkerMessage(skipped));
            }
            WorkerMessage ended;
            ended.kind = WorkerMessage::Kind::Ended;
            ended.code = sourceCode;
            Write(stdOut, EncodeWorkerMessage(ended));
            code = FoldExitCode(code, sourceCode);
        }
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
    case CommandAction::Info:
    case CommandAction::Convert:
        break;
    }
    Warn(batch.options.warnings);
    if (batch.options.info) {
        std::string libraryProblem;
        if (!LoadBinkLibrary(&libraryProblem)) {
            Write(errOut, std::string(Program) + ": " + libraryProblem + "\n");
            return ExitSourceFailed;
        }
        return RunInfo(batch.options);
    }
    uint32_t fccHandler = 0;
    if (!FindCompressor(batch.options.compressor, &fccHandler)) {
        Write(errOut, std::string(Program) + ": -c " + FourCcText(batch.options.compressor) +
                          ": no such video compressor is installed (--codecs lists them)\n");
        return ExitUsage;
    }
    ConvertOptions parallel = batch.options;
    if (batch.options.jobs > 1) parallel.sources = UniqueSources(batch.options.sources);
    const bool runParallel = !batch.options.worker && parallel.jobs > 1 && parallel.sources.size() > 1;
    std::string libraryProblem;
    if (!(runParallel ? FindBinkLibrary(&libraryProblem) : LoadBinkLibrary(&libraryProblem))) {
        Write(errOut, std::string(Program) + ": " + libraryProblem + "\n");
        return ExitSourceFailed;
    }
    CompressOptionValues settings = SettingsFor(batch.options);
    settings.fccHandler = fccHandler; // the installed compressor's own spelling of the code
    batch.compress = AviCompressOptions(settings);
    batch.progress.console = OpenConsole();
    batch.stop.asked = &stopAsked;
    batch.stop.cause = StopCause;
    batch.job = &conversionJob;
    batch.worker = &conversionWorker;
    batch.progress.lines = !errOut.console;

    finishedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    // A source of a -j batch: the batch passes Ctrl+C on.
    if (!batch.options.stopEvents.empty() &&
        !WatchBatchStop(batch.options.stopEvents,
                        [](unsigned long cause) { StopOn(static_cast<DWORD>(cause)); })) {
        Write(errOut, std::string(Program) + ": --stop-events " + batch.options.stopEvents +
                          ": not the events of a batch\n");
        return ExitUsage;
    }
    if (batch.options.worker) {
        const int code = RunWorker(batch);
        SetEvent(finishedEvent);
        return code;
    }
    // A pattern given alone is known to be several sources only now.
    if (runParallel && batch.options.sources.size() == 1 && !batch.options.progressFile.empty())
        Warn({"--progress is not written by a -j batch; ignored"});
    const int code = runParallel
                         ? RunParallelBatch(parallel, stopAsked, stopEvent,
                                            BatchDisplayOf(batch.progress, batch.options.quiet), true)
                         : RunBatch(batch);
    // The batch that started this process counts a source only with this line: a process that
    // was killed may leave any exit code.
    if (!batch.options.stopEvents.empty()) Write(stdOut, "ended " + std::to_string(code) + "\n");
    SetEvent(finishedEvent);
    return code;
}
