#include "ParallelBatch.h"

#include <windows.h>
#include <stdio.h>
#include <mutex>
#include <thread>
#include <vector>
#include "ConsoleOut.h"
#include "Files.h"
#include "WideText.h"

namespace {

std::mutex outputLock;
const BatchDisplay* shown = nullptr; // the display of the batch running, while there is one

// UTF-8 text to the error stream, as the processes' own lines come.
void WriteError(const std::string& text) {
    Write(StandardOut(STD_ERROR_HANDLE), text);
}

struct Child {
    size_t source;
    HANDLE process = nullptr;
    HANDLE output = nullptr;  // the read end of its error stream
    HANDLE reports = nullptr; // the read end of its output stream, where its progress comes
    std::thread relay, progress;
    std::atomic<int> percent{-1};
    std::atomic<int> ended{-1};       // the code its last report gave, -1 before it
    std::atomic<bool> skipped{false}; // its target held the whole movie already (-n)
    std::atomic<bool> claimed{false}; // it took its target
};

void ClearShown() {
    if (shown && shown->clear) shown->clear();
}

// The child's progress reports, kept as a percent for the batch's line.
void ReadReports(HANDLE pipe, Child* child) {
    std::string pending;
    char buffer[1024];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pending.append(buffer, got);
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            uint32_t done = 0, total = 0;
            int code = 0;
            if (ParseProgressReport(pending.substr(0, end + 1), &done, &total))
                child->percent.store(ProgressPercent(done, total));
            else if (ParseEndReport(pending.substr(0, end + 1), &code) && code >= 0)
                child->ended.store(code);
            else if (pending.compare(0, 7, "skipped") == 0)
                child->skipped.store(true);
            else if (pending.compare(0, 7, "claimed") == 0)
                child->claimed.store(true);
        }
    }
}

// Copies the child's lines to this process's error stream, whole lines at a time.
void Relay(HANDLE pipe) {
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pending.append(buffer, got);
        const size_t end = pending.rfind('\n');
        if (end == std::string::npos) continue;
        // In one write, so that what others write to the same stream never lands inside a line.
        std::lock_guard<std::mutex> hold(outputLock);
        ClearShown();
        WriteAsIs(StandardOut(STD_ERROR_HANDLE), pending.substr(0, end + 1));
        pending.erase(0, end + 1);
    }
    if (!pending.empty()) {
        std::lock_guard<std::mutex> hold(outputLock);
        ClearShown();
        WriteError(pending + "\n");
    }
}

HANDLE InheritableCopy(HANDLE handle) {
    HANDLE copy = nullptr;
    if (!handle || handle == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

// The events that pass Ctrl+C and Ctrl+Break on to the batch's processes; made by the batch, set
// by the console handler, inherited by every process it starts.
std::atomic<HANDLE> stopOnC{nullptr}, stopOnBreak{nullptr};

// Starts this program on one source with the batch's other arguments. The only handles the
// child inherits are the ones made inheritable here, one child at a time. takenBy: the earlier
// source that took the child's target, or empty.
bool StartChild(const ConvertOptions& options, Child* child, const std::string& takenBy) {
    wchar_t self[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    if (n == 0 || n >= MAX_PATH * 2) return false;
    std::string line = "LumerinConvert";
    for (const std::string& arg : options.sharedArgs)
        line += " " + CommandLineArgument(arg);
    char events[64];
    snprintf(events, sizeof events, " --stop-events %lu:%lu",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(stopOnC.load())),
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(stopOnBreak.load())));
    line += events;
    if (!takenBy.empty()) line += " --taken-by " + CommandLineArgument(takenBy);
    line += " -- " + CommandLineArgument(options.sources[child->source]);
    std::wstring commandLine = WideFromUtf8(line);

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr, reportRead = nullptr, reportWrite = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
    if (!CreatePipe(&reportRead, &reportWrite, &inherit, 0)) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return false;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(reportRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = InheritableCopy(GetStdHandle(STD_INPUT_HANDLE));
    startup.hStdOutput = reportWrite;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    // In this console, but in a group of its own: the stop comes through the events.
    const BOOL started = CreateProcessW(self, &commandLine[0], nullptr, nullptr, TRUE,
                                        CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    CloseHandle(reportWrite);
    if (startup.hStdInput) CloseHandle(startup.hStdInput);
    if (!started) {
        CloseHandle(readEnd);
        CloseHandle(reportRead);
        return false;
    }
    CloseHandle(process.hThread);
    child->process = process.hProcess;
    child->output = readEnd;
    child->reports = reportRead;
    child->relay = std::thread(Relay, readEnd);
    child->progress = std::thread(ReadReports, reportRead, child);
    return true;
}

int EndChild(Child& child) {
    WaitForSingleObject(child.process, INFINITE);
    DWORD code = ExitTargetFailed;
    GetExitCodeProcess(child.process, &code);
    if (child.relay.joinable()) child.relay.join();
    if (child.progress.joinable()) child.progress.join();
    CloseHandle(child.output);
    CloseHandle(child.reports);
    CloseHandle(child.process);
    return static_cast<int>(code);
}

} // namespace

int RunParallelBatch(const ConvertOptions& options, const std::atomic<bool>& stopAsked,
                     const std::atomic<unsigned long>& stopCause, const BatchDisplay& display, bool summary) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    stopOnBreak = CreateEventW(&inherit, TRUE, FALSE, nullptr);
    stopOnC = CreateEventW(&inherit, TRUE, FALSE, nullptr);
    if (!stopOnC.load() || !stopOnBreak.load()) {
        WriteError("LumerinConvert: cannot make the events that pass Ctrl+C on (system error " +
                   std::to_string(GetLastError()) + ")\n");
        return ExitTargetFailed;
    }
    ParallelSchedule schedule(options.sources.size(), static_cast<size_t>(options.jobs));
    // Two sources of one target would write it at once. A source whose target an earlier one may
    // still take waits until that one has taken it or ended; the batch then starts it, told of
    // the earlier one, so that its process refuses it at the moment a single batch would.
    std::vector<Child*> running;
    TargetClaims claims;
    for (const std::string& source : options.sources)
        claims.Add(source, FullPath(TargetPathFor(source, options)));
    std::vector<std::string> takenBy(options.sources.size());
    const auto ready = [&](size_t source) {
        for (Child* c : running)
            if (c->claimed.load()) claims.Claim(c->source);
        return claims.MayWrite(source, &takenBy[source]) != TargetClaims::NotYet;
    };
    BatchCounts counts;
    for (;;) {
        if (stopAsked.load()) {
            schedule.Stop();
            PassBatchStop(stopCause.load());
        }
        for (int next; (next = schedule.NextToStart(ready)) >= 0;) {
            Child* child = new Child;
            child->source = static_cast<size_t>(next);
            if (!StartChild(options, child, takenBy[next])) {
                const DWORD error = GetLastError();
                delete child;
                std::lock_guard<std::mutex> hold(outputLock);
                WriteError("LumerinConvert: " + options.sources[next] +
                           ": cannot start a process to convert it (system error " + std::to_string(error) +
                           ")\n");
                claims.Drop(static_cast<size_t>(next));
                schedule.Ended(static_cast<size_t>(next), ExitTargetFailed);
                counts.failed++;
                continue;
            }
            running.push_back(child);
        }
        if (schedule.Finished()) break;
        std::vector<HANDLE> handles;
        for (Child* c : running)
            handles.push_back(c->process);
        const DWORD which =
            WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, 250);
        if (which >= WAIT_OBJECT_0 + handles.size()) {
            if (display.show) {
                std::vector<std::string> names;
                std::vector<int> percents;
                for (Child* c : running) {
                    names.push_back(FileNamePart(options.sources[c->source]));
                    percents.push_back(c->percent.load());
                }
                std::lock_guard<std::mutex> hold(outputLock);
                shown = &display;
                display.show(BatchProgressLine(names, percents, display.width));
            }
            continue;
        }
        Child* child = running[which - WAIT_OBJECT_0];
        running.erase(running.begin() + (which - WAIT_OBJECT_0));
        int code = EndChild(*child);
        if (child->ended.load() != code || (code != ExitConverted && code != ExitSourceFailed &&
                                            code != ExitTargetFailed && code != ExitStopped)) {
            // Ended some other way (it crashed or was ended from outside): a failure all the same.
            std::lock_guard<std::mutex> hold(outputLock);
            ClearShown();
            char hex[16];
            snprintf(hex, sizeof hex, "%#lx", static_cast<unsigned long>(code));
            WriteError("LumerinConvert: " + options.sources[child->source] +
                       ": its process ended before the conversion did (exit code " + hex + ")\n");
            code = ExitTargetFailed;
        }
        if (child->claimed.load())
            claims.Claim(child->source);
        else
            claims.Drop(child->source);
        schedule.Ended(child->source, code);
        if (code == ExitConverted && child->skipped.load())
            counts.skipped++;
        else if (code == ExitConverted)
            counts.converted++;
        else if (code == ExitStopped)
            counts.stopped++;
        else
            counts.failed++;
        delete child;
    }
    {
        std::lock_guard<std::mutex> hold(outputLock);
        ClearShown();
        shown = nullptr;
    }
    counts.notStarted = static_cast<int>(schedule.NotStarted());
    int code = schedule.ExitCode();
    if (counts.notStarted) code = FoldExitCode(code, ExitStopped);
    if (summary && (!options.quiet || code != ExitConverted)) {
        std::lock_guard<std::mutex> hold(outputLock);
        WriteError("LumerinConvert: " + SummaryLine(counts) + "\n");
    }
    return code;
}

void PassBatchStop(unsigned long cause) {
    HANDLE event = cause == CTRL_BREAK_EVENT ? stopOnBreak.load() : stopOnC.load();
    if (event) SetEvent(event);
}

namespace {
HANDLE watchedEvents[2];
void (*onBatchStop)(unsigned long);

DWORD WINAPI WatchStop(void*) {
    const DWORD which = WaitForMultipleObjects(2, watchedEvents, FALSE, INFINITE);
    if (which == WAIT_OBJECT_0 || which == WAIT_OBJECT_0 + 1)
        onBatchStop(which == WAIT_OBJECT_0 ? CTRL_C_EVENT : CTRL_BREAK_EVENT);
    return 0;
}
} // namespace

bool WatchBatchStop(const std::string& events, void (*stop)(unsigned long cause)) {
    unsigned long c = 0, brk = 0;
    if (sscanf(events.c_str(), "%lu:%lu", &c, &brk) != 2 || !c || !brk) return false;
    watchedEvents[0] = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(c));
    watchedEvents[1] = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(brk));
    onBatchStop = stop;
    HANDLE thread = CreateThread(nullptr, 0, WatchStop, nullptr, 0, nullptr);
    if (!thread) return false;
    CloseHandle(thread);
    return true;
}
