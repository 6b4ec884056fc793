// Test helper: starts a console program in this helper's console and, once a file has grown past
// a size, sends the console Ctrl+C as a key press in the console would.
//   ctrl_event FILE MIN_BYTES TIMEOUT_MS COMMAND_LINE
// (Wine 8 delivers only CTRL_C_EVENT: GenerateConsoleCtrlEvent fails for CTRL_BREAK_EVENT, with
// error 6, whatever the group.)
// Exits with the program's exit code; 125 when the file did not grow in time (the program is
// ended then), 126 on a usage or start error.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <io.h>

static BOOL WINAPI IgnoreEvent(DWORD) {
    return TRUE; // the event is meant for the program, not for this helper
}

static HANDLE Inheritable(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    HANDLE copy = nullptr;
    if (!handle || handle == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

static long long FileBytes(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: ctrl_event FILE MIN_BYTES TIMEOUT_MS COMMAND_LINE\n");
        return 126;
    }
    const char* watched = argv[1];
    const long long minBytes = atoll(argv[2]);
    const DWORD timeoutMs = static_cast<DWORD>(atol(argv[3]));
    char* commandLine = argv[4];

    // The program writes to the streams this helper was given, not to the console.
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = Inheritable(STD_INPUT_HANDLE);
    startup.hStdOutput = Inheritable(STD_OUTPUT_HANDLE);
    startup.hStdError = Inheritable(STD_ERROR_HANDLE);
    FILE* report = fdopen(_dup(2), "w");
    // A console of the helper's own: the one Wine gives a program started from a Unix shell
    // without a terminal takes no control events (GenerateConsoleCtrlEvent fails with 12).
    FreeConsole();
    if (!AllocConsole()) {
        fprintf(report, "ctrl_event: no console: AllocConsole failed with %lu\n", GetLastError());
        return 126;
    }
    SetConsoleCtrlHandler(IgnoreEvent, TRUE);

    PROCESS_INFORMATION process = {};
    // In this helper's process group: Ctrl+C reaches every process of the console (group 0).
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        fprintf(report, "ctrl_event: cannot start %s: error %lu\n", commandLine, GetLastError());
        return 126;
    }
    const DWORD start = GetTickCount();
    long long size = -1;
    for (;;) {
        size = FileBytes(watched);
        if (size >= minBytes) break;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0 || GetTickCount() - start > timeoutMs) {
            fprintf(report, "ctrl_event: waited %lu ms for %s to pass %lld bytes; last size %lld%s\n",
                    GetTickCount() - start, watched, minBytes, size,
                    WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0 ? ", the program had ended"
                                                                              : "");
            TerminateProcess(process.hProcess, 125);
            return 125;
        }
        Sleep(10);
    }
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        fprintf(report, "ctrl_event: GenerateConsoleCtrlEvent failed with %lu\n", GetLastError());
        TerminateProcess(process.hProcess, 126);
        return 126;
    }
    fprintf(report, "ctrl_event: sent Ctrl+C at %lld bytes\n", size);
    fflush(report);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 126;
    GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
}
