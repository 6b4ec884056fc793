// LumerinConvert: converts Bink movies into AVI files, image sequences or WAV files from a command
// line, with the conversion Lumerin's dialog uses (lumerin_conversion). This file holds the
// program's start, its stop on Ctrl+C and the batch of sources one after another; the parts are
// the console output (ConsoleOut), files and names (Files), compressors (Compressors), progress
// (Progress), the conversion of one source (SourceConversion) and the -j batch (ParallelBatch).
#include <windows.h>
#include <atomic>
#include <string>
#include <vector>
#include "AviWriter.h"
#include "BinkLibrary.h"
#include "Compressors.h"
#include "ConsoleOut.h"
#include "ConvertLogic.h"
#include "Files.h"
#include "ParallelBatch.h"
#include "Progress.h"
#include "SourceConversion.h"
#include "Version.h"
#include "WideText.h"

// Wildcards are expanded by the program itself, in UTF-16 (the C runtime's expansion is ANSI).
int _dowildcard = 0;

// The one conversion of this process at a time.
static ConversionJob conversionJob;
static ConversionWorker conversionWorker;

// Set by the console control handler; the conversion loop stops after the frame being written.
static std::atomic<unsigned long> stopEvent{0};
static std::atomic<bool> stopAsked{false};
// Set once the last file is closed: the system ends the process when a close handler returns.
static HANDLE finishedEvent = nullptr;

static void StopOn(DWORD event) {
    stopEvent.store(event);
    stopAsked.store(true);
    conversionJob.stopRequested.store(true);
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
    ConvertOptions parallel = batch.options;
    if (batch.options.jobs > 1) parallel.sources = UniqueSources(batch.options.sources);
    // A pattern given alone is known to be several sources only now.
    if (parallel.jobs > 1 && parallel.sources.size() > 1 && batch.options.sources.size() == 1 &&
        !batch.options.progressFile.empty())
        Warn({"--progress is not written by a -j batch; ignored"});
    const int code = parallel.jobs > 1 && parallel.sources.size() > 1
                         ? RunParallelBatch(parallel, stopAsked, stopEvent,
                                            BatchDisplayOf(batch.progress, batch.options.quiet), true)
                         : RunBatch(batch);
    // The batch that started this process counts a source only with this line: a process that
    // was killed may leave any exit code.
    if (!batch.options.stopEvents.empty()) Write(stdOut, "ended " + std::to_string(code) + "\n");
    SetEvent(finishedEvent);
    return code;
}
