#include "ParallelBatch.h"

#include <windows.h>
#include <stdio.h>
#include <mutex>
#include <thread>
#include <vector>
#include "ConsoleOut.h"
#include "Files.h"
#include "WideText.h"
#include "WorkerProtocol.h"

namespace {

std::mutex outputLock;
// Guarded by outputLock, since the relay threads read it through ClearShown while the batch loop
// sets it.
const BatchDisplay* shown = nullptr; // the display of the batch running, while there is one

// UTF-8 text to the error stream, as the processes' own lines come.
void WriteError(const std::string& text) {
    Write(StandardOut(STD_ERROR_HANDLE), text);
}

// A worker process: this program with --worker, converting the sources it is given one at a time.
struct Worker {
    HANDLE process = nullptr;
    HANDLE input = nullptr;   // the write end of its standard input, where its sources go
    HANDLE output = nullptr;  // the read end of its error stream
    HANDLE reports = nullptr; // the read end of its output stream, where its reports come
    // This process's copies of the write ends of its error and output streams: through them the
    // end of what it wrote is marked once it has ended (StreamsEnd), since a process it started
    // may hold the streams open long after it (under Wine, the desktop process a worker starts
    // holds them until a second after the last program, or as long as another program runs).
    HANDLE errorEnd = nullptr, reportsEnd = nullptr;
    std::thread relay, progress;
    int source = -1; // the source it converts, -1 while it waits for one (main loop only)
    std::atomic<int> percent{-1};
    bool skipped = false; // -n kept the current source's target (under reportLock)
    bool claimed = false; // the current source took its target (under reportLock)
    bool gone = false;    // its process has ended (main loop only)
};

// What the workers' report threads pass to the main loop: the ends of sources.
struct SourceEnded {
    Worker* worker;
    int code;
    bool skipped;
    bool claimed; // the source took its target
};
std::mutex reportLock;
std::vector<SourceEnded> endedSources;
HANDLE reportArrived = nullptr; // set when endedSources grows

void ClearShown() {
    if (shown && shown->clear) shown->clear();
}

// What follows the last byte a worker wrote to a stream. No text of a worker holds a NUL.
const char StreamsEndText[] = "\0the worker has ended\0\n";
const std::string StreamsEnd(StreamsEndText, sizeof StreamsEndText - 1);

// Marks the end of the worker's streams; only once its process has ended, so that the mark
// follows everything it wrote.
void MarkStreamsEnd(Worker& worker) {
    for (HANDLE* end : {&worker.errorEnd, &worker.reportsEnd}) {
        if (!*end) continue;
        DWORD written = 0;
        WriteFile(*end, StreamsEnd.data(), static_cast<DWORD>(StreamsEnd.size()), &written, nullptr);
        CloseHandle(*end);
        *end = nullptr;
    }
}

// The worker's reports: progress as a percent for the batch's line, the end of each source for
// the main loop.
void ReadReports(HANDLE pipe, Worker* worker) {
    LineSplitter lines;
    char buffer[1024];
    DWORD got = 0;
    std::string line;
    const std::string endLine = StreamsEnd.substr(0, StreamsEnd.size() - 1);
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        lines.Add(buffer, got);
        while (lines.Next(&line)) {
            // A line cut short by a worker that ended in it comes before the mark.
            if (line.size() >= endLine.size() &&
                line.compare(line.size() - endLine.size(), endLine.size(), endLine) == 0)
                return;
            WorkerMessage m;
            if (!DecodeWorkerMessage(line, &m)) continue;
            std::lock_guard<std::mutex> hold(reportLock);
            if (m.kind == WorkerMessage::Kind::Progress) {
                worker->percent.store(ProgressPercent(m.done, m.total));
            } else if (m.kind == WorkerMessage::Kind::Skipped) {
                worker->skipped = true;
            } else if (m.kind == WorkerMessage::Kind::Claimed) {
                worker->claimed = true;
            } else if (m.kind == WorkerMessage::Kind::Ended) {
                endedSources.push_back({worker, m.code, worker->skipped, worker->claimed});
                worker->skipped = false;
                worker->claimed = false;
                SetEvent(reportArrived);
            }
        }
    }
}

// Copies the worker's lines to this process's error stream, whole lines at a time.
void Relay(HANDLE pipe) {
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        const size_t before = pending.size();
        pending.append(buffer, got);
        const size_t mark =
            pending.find(StreamsEnd, before < StreamsEnd.size() ? 0 : before - StreamsEnd.size());
        if (mark != std::string::npos) {
            pending.erase(mark);
            break;
        }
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

std::atomic<HANDLE> stopOnC{nullptr}, stopOnBreak{nullptr};
// The children's job: closed with this process however it ends (killed too), and the children
// with it, so that none goes on converting for a batch that is gone.
HANDLE childJob = nullptr;

HANDLE MakeChildJob() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// The list of handles a child inherits (Vista and later; looked up, as XP has none): with it,
// workers started at the same moment never inherit each other's pipes, and one holding another's
// input would keep that one from ever seeing its end.
struct InheritList {
    typedef BOOL(WINAPI* InitCall)(LPPROC_THREAD_ATTRIBUTE_LIST, DWORD, DWORD, PSIZE_T);
    typedef BOOL(WINAPI* UpdateCall)(LPPROC_THREAD_ATTRIBUTE_LIST, DWORD, DWORD_PTR, PVOID, SIZE_T, PVOID,
                                     PSIZE_T);
    typedef void(WINAPI* DeleteCall)(LPPROC_THREAD_ATTRIBUTE_LIST);
    InitCall init = nullptr;
    UpdateCall update = nullptr;
    DeleteCall remove = nullptr;
    InheritList() {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        init = reinterpret_cast<InitCall>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "InitializeProcThreadAttributeList")));
        update = reinterpret_cast<UpdateCall>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "UpdateProcThreadAttribute")));
        remove = reinterpret_cast<DeleteCall>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "DeleteProcThreadAttributeList")));
    }
    bool Available() const { return init && update && remove; }
};
const InheritList inheritList;
// As Vista's headers have them (this program builds for XP).
struct StartupInfoEx {
    STARTUPINFOW StartupInfo;
    LPPROC_THREAD_ATTRIBUTE_LIST lpAttributeList;
};
const DWORD_PTR HandleListAttribute = 0x20002; // PROC_THREAD_ATTRIBUTE_HANDLE_LIST
// Without the list, a worker inherits every inheritable handle: one worker's are made at a time,
// and where the list is there every start has one.
std::mutex startLock;

// Starts this program as a worker with the batch's other arguments. It inherits only its own
// pipe ends and the stop events.
bool StartWorker(const ConvertOptions& options, Worker* worker) {
    std::unique_lock<std::mutex> alone(startLock, std::defer_lock);
    if (!inheritList.Available()) alone.lock();
    wchar_t self[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    if (n == 0 || n >= MAX_PATH * 2) return false;
    std::string line = "LumerinConvert";
    for (const std::string& arg : options.sharedArgs)
        line += " " + CommandLineArgument(arg);
    char events[64];
    snprintf(events, sizeof events, " --stop-events %lu:%lu --worker",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(stopOnC.load())),
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(stopOnBreak.load())));
    line += events;
    std::wstring commandLine = WideFromUtf8(line);

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE pipes[3][2] = {}; // input, error stream, output stream: read end, write end
    for (auto& pipe : pipes) {
        if (!CreatePipe(&pipe[0], &pipe[1], &inherit, 0)) {
            for (auto& made : pipes)
                for (HANDLE h : made)
                    if (h) CloseHandle(h);
            return false;
        }
    }
    // This process's ends stay here.
    SetHandleInformation(pipes[0][1], HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(pipes[1][0], HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(pipes[2][0], HANDLE_FLAG_INHERIT, 0);
    StartupInfoEx startup = {};
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = pipes[0][0];
    startup.StartupInfo.hStdOutput = pipes[2][1];
    startup.StartupInfo.hStdError = pipes[1][1];
    HANDLE inherited[5] = {pipes[0][0], pipes[2][1], pipes[1][1], stopOnC.load(), stopOnBreak.load()};
    std::vector<char> listBytes;
    DWORD extended = 0;
    if (!alone.owns_lock()) {
        SIZE_T size = 0;
        inheritList.init(nullptr, 1, 0, &size);
        listBytes.resize(size);
        auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
        if (size && inheritList.init(list, 1, 0, &size) &&
            inheritList.update(list, 0, HandleListAttribute, inherited, sizeof inherited, nullptr, nullptr)) {
            startup.StartupInfo.cb = sizeof startup;
            startup.lpAttributeList = list;
            extended = EXTENDED_STARTUPINFO_PRESENT;
        } else {
            // Made inheritable for a list that cannot be had: closed unseen, as a failed start.
            const DWORD error = GetLastError();
            for (auto& made : pipes)
                for (HANDLE h : made)
                    CloseHandle(h);
            SetLastError(error);
            return false;
        }
    }
    PROCESS_INFORMATION process = {};
    // In this console, but in a group of its own: the stop comes through the events.
    // Suspended until it is in the job: it converts nothing outside it.
    const BOOL started = CreateProcessW(self, &commandLine[0], nullptr, nullptr, TRUE,
                                        CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED | extended, nullptr,
                                        nullptr, &startup.StartupInfo, &process);
    const DWORD startError = GetLastError();
    if (startup.lpAttributeList) inheritList.remove(startup.lpAttributeList);
    if (started) {
        // A system that takes no nested job leaves the child outside it, running as before.
        if (childJob) AssignProcessToJobObject(childJob, process.hProcess);
        ResumeThread(process.hThread);
    }
    CloseHandle(pipes[0][0]);
    if (!started) {
        for (HANDLE h : {pipes[0][1], pipes[1][0], pipes[1][1], pipes[2][0], pipes[2][1]})
            CloseHandle(h);
        SetLastError(startError);
        return false;
    }
    SetHandleInformation(pipes[1][1], HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(pipes[2][1], HANDLE_FLAG_INHERIT, 0);
    worker->errorEnd = pipes[1][1];
    worker->reportsEnd = pipes[2][1];
    CloseHandle(process.hThread);
    worker->process = process.hProcess;
    worker->input = pipes[0][1];
    worker->output = pipes[1][0];
    worker->reports = pipes[2][0];
    worker->relay = std::thread(Relay, worker->output);
    worker->progress = std::thread(ReadReports, worker->reports, worker);
    return true;
}

// Starts count workers at once: under Wine a process's start waits for the new process to come
// up, and one start after another would hold the last worker back by all the others' waits.
// A worker that could not be started is nullptr, with the system's error in errors.
std::vector<Worker*> StartWorkers(const ConvertOptions& options, size_t count, std::vector<DWORD>* errors) {
    std::vector<Worker*> started(count, nullptr);
    errors->assign(count, 0);
    std::vector<std::thread> starters;
    for (size_t i = 0; i < count; i++) {
        auto start = [&options, &started, errors, i] {
            Worker* worker = new Worker;
            if (StartWorker(options, worker)) {
                started[i] = worker;
            } else {
                (*errors)[i] = GetLastError();
                delete worker;
            }
        };
        if (count == 1)
            start();
        else
            starters.emplace_back(start);
    }
    for (std::thread& starter : starters)
        starter.join();
    return started;
}

bool GiveSource(Worker* worker, size_t index, const std::string& source, const std::string& takenBy) {
    WorkerMessage m;
    m.kind = WorkerMessage::Kind::Convert;
    m.index = static_cast<uint32_t>(index);
    m.source = source;
    m.takenBy = takenBy;
    const std::string line = EncodeWorkerMessage(m);
    DWORD written = 0;
    return WriteFile(worker->input, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
           written == line.size();
}

// No more sources: the worker ends once it has finished its own. Returns its exit code.
DWORD EndWorker(Worker& worker) {
    if (worker.input) CloseHandle(worker.input);
    worker.input = nullptr;
    WaitForSingleObject(worker.process, INFINITE);
    MarkStreamsEnd(worker);
    DWORD code = 0;
    GetExitCodeProcess(worker.process, &code);
    if (worker.relay.joinable()) worker.relay.join();
    if (worker.progress.joinable()) worker.progress.join();
    CloseHandle(worker.output);
    CloseHandle(worker.reports);
    CloseHandle(worker.process);
    return code;
}

} // namespace

static void CountEnd(BatchCounts& counts, int code, bool skipped) {
    if (code == ExitConverted && skipped)
        counts.skipped++;
    else if (code == ExitConverted)
        counts.converted++;
    else if (code == ExitStopped)
        counts.stopped++;
    else
        counts.failed++;
}

int RunParallelBatch(const ConvertOptions& options, const std::atomic<bool>& stopAsked,
                     const std::atomic<unsigned long>& stopCause, const BatchDisplay& display, bool summary) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    if (!childJob) childJob = MakeChildJob();
    stopOnBreak = CreateEventW(&inherit, TRUE, FALSE, nullptr);
    stopOnC = CreateEventW(&inherit, TRUE, FALSE, nullptr);
    reportArrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!stopOnC.load() || !stopOnBreak.load() || !reportArrived) {
        WriteError("LumerinConvert: cannot make the events that pass Ctrl+C on (system error " +
                   std::to_string(GetLastError()) + ")\n");
        return ExitTargetFailed;
    }
    const size_t sourceCount = options.sources.size();
    const size_t most = static_cast<size_t>(options.jobs) < sourceCount ? options.jobs : sourceCount;
    ParallelSchedule schedule(sourceCount, most);
    // Two sources of one target would write it at once: the batch's one rule says whether a
    // source may write its target, and a source whose earlier namesake has not settled waits.
    TargetClaims claims;
    for (const std::string& source : options.sources)
        claims.Add(source, FullPath(TargetPathFor(source, options)));
    std::vector<std::string> takenBy(sourceCount);
    const auto ready = [&](size_t source) {
        return claims.MayWrite(source, &takenBy[source]) != TargetClaims::NotYet;
    };
    // Started as sources need them, up to -j; each takes the next source when it finishes one,
    // so a batch pays for a process's start once a worker, not once a source.
    std::vector<Worker*> workers;
    BatchCounts counts;
    // A source whose worker could not be given it, or ended under it: a failure of that source.
    auto lose = [&](Worker* worker, const std::string& why) {
        const size_t source = static_cast<size_t>(worker->source);
        worker->source = -1;
        std::lock_guard<std::mutex> hold(outputLock);
        ClearShown();
        WriteError("LumerinConvert: " + options.sources[source] + ": " + why + "\n");
        schedule.Ended(source, ExitTargetFailed);
        claims.Drop(source);
        counts.failed++;
    };
    for (;;) {
        if (stopAsked.load()) {
            schedule.Stop();
            PassBatchStop(stopCause.load());
        }
        // Workers whose process ended; their last reports are read to the end first.
        std::vector<Worker*> gone;
        for (Worker* worker : workers) {
            if (worker->gone || WaitForSingleObject(worker->process, 0) != WAIT_OBJECT_0) continue;
            MarkStreamsEnd(*worker);
            if (worker->progress.joinable()) worker->progress.join();
            worker->gone = true;
            gone.push_back(worker);
        }
        // The ends the workers reported.
        std::vector<SourceEnded> ended;
        {
            std::lock_guard<std::mutex> hold(reportLock);
            ended.swap(endedSources);
        }
        for (const SourceEnded& e : ended) {
            Worker* worker = e.worker;
            if (worker->source < 0) continue;
            int code = e.code;
            if (code != ExitConverted && code != ExitSourceFailed && code != ExitTargetFailed &&
                code != ExitStopped)
                code = ExitTargetFailed;
            schedule.Ended(static_cast<size_t>(worker->source), code);
            if (e.claimed)
                claims.Claim(static_cast<size_t>(worker->source));
            else
                claims.Drop(static_cast<size_t>(worker->source));
            CountEnd(counts, code, e.skipped);
            worker->source = -1;
            worker->percent.store(-1);
        }
        // A source its worker had when it ended some other way (it crashed or was ended from
        // outside): a failure all the same.
        for (Worker* worker : gone) {
            if (worker->source < 0) continue;
            DWORD code = 0;
            GetExitCodeProcess(worker->process, &code);
            char hex[16];
            snprintf(hex, sizeof hex, "%#lx", static_cast<unsigned long>(code));
            lose(worker, std::string("its process ended before the conversion did (exit code ") + hex + ")");
        }
        // Sources for an idle worker go to it; the others wait for workers started together.
        std::vector<std::pair<Worker*, int>> handed;
        std::vector<int> waiting;
        for (int next; (next = schedule.NextToStart(ready)) >= 0;) {
            Worker* idle = nullptr;
            for (Worker* w : workers)
                if (!w->gone && w->source < 0) idle = w;
            if (idle) {
                idle->source = next; // taken: the next source finds another
                handed.push_back({idle, next});
            } else {
                waiting.push_back(next);
            }
        }
        std::vector<DWORD> errors;
        const std::vector<Worker*> fresh = StartWorkers(options, waiting.size(), &errors);
        for (size_t i = 0; i < waiting.size(); i++) {
            const int next = waiting[i];
            if (!fresh[i]) {
                std::lock_guard<std::mutex> hold(outputLock);
                ClearShown();
                WriteError("LumerinConvert: " + options.sources[next] +
                           ": cannot start a process to convert it (system error " +
                           std::to_string(errors[i]) + ")\n");
                schedule.Ended(static_cast<size_t>(next), ExitTargetFailed);
                claims.Drop(static_cast<size_t>(next));
                counts.failed++;
                continue;
            }
            workers.push_back(fresh[i]);
            handed.push_back({fresh[i], next});
        }
        for (const auto& h : handed) {
            Worker* worker = h.first;
            const int next = h.second;
            worker->source = next;
            if (!GiveSource(worker, static_cast<size_t>(next), options.sources[next], takenBy[next])) {
                TerminateProcess(worker->process, ExitTargetFailed);
                worker->gone = true;
                lose(worker, "cannot be handed to a process to convert it");
            }
        }
        if (schedule.Finished()) break;
        std::vector<HANDLE> handles{reportArrived};
        for (Worker* w : workers)
            if (!w->gone) handles.push_back(w->process);
        const DWORD which =
            WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, 250);
        if (which == WAIT_TIMEOUT && display.show) {
            std::vector<std::string> names;
            std::vector<int> percents;
            for (Worker* w : workers) {
                if (w->gone || w->source < 0) continue;
                names.push_back(FileNamePart(options.sources[w->source]));
                percents.push_back(w->percent.load());
            }
            std::lock_guard<std::mutex> hold(outputLock);
            shown = &display;
            if (!names.empty()) display.show(BatchProgressLine(names, percents, display.width));
        }
    }
    // Every worker told at once that no source is left, so that they end together.
    for (Worker* worker : workers) {
        if (worker->input) CloseHandle(worker->input);
        worker->input = nullptr;
    }
    for (Worker* worker : workers) {
        EndWorker(*worker);
        delete worker;
    }
    {
        std::lock_guard<std::mutex> hold(outputLock);
        ClearShown();
        shown = nullptr;
    }
    CloseHandle(reportArrived);
    reportArrived = nullptr;
    counts.notStarted = static_cast<int>(schedule.NotStarted());
    int code = schedule.ExitCode();
    if (counts.notStarted) code = FoldExitCode(code, ExitStopped);
    if (summary && (!options.quiet || code != ExitConverted)) {
        std::lock_guard<std::mutex> hold(outputLock);
        WriteError("LumerinConvert: " + SummaryLine(counts) + "\n");
    }
    return code;
}

// Causes other than Ctrl+Break go out as Ctrl+C. Before a batch has made its events the handles
// are null and the call does nothing.
void PassBatchStop(unsigned long cause) {
    HANDLE event = cause == CTRL_BREAK_EVENT ? stopOnBreak.load() : stopOnC.load();
    if (event) SetEvent(event);
}

namespace {
HANDLE watchedEvents[2];
void (*onBatchStop)(unsigned long);

// Waits for one stop, calls the handler once and ends. If both events are set, the lower index
// wins, which is Ctrl+C.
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
    // The events and the handler must be in place before CreateThread, as the new thread reads
    // them without a lock. The text "124:120" makes 124 the Ctrl+C event and 120 the Ctrl+Break
    // event.
    watchedEvents[0] = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(c));
    watchedEvents[1] = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(brk));
    onBatchStop = stop;
    HANDLE thread = CreateThread(nullptr, 0, WatchStop, nullptr, 0, nullptr);
    if (!thread) return false;
    // Closing the handle leaves the thread running; nobody needs to wait for it.
    CloseHandle(thread);
    return true;
}
