// probe: reads the state of other programs' windows from outside, for the end-to-end tests.
// Every command prints key=value lines on standard output and exits with 0 when it found what it
// was asked about, 1 when not, 2 on a usage error. Texts are printed as the bytes the ANSI calls
// give (Windows-1251 for the player); "hex" keys give the same bytes in hexadecimal.
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

// Runs one command per process: main picks a function by name, hands it the arguments behind the
// name and uses its result as the exit code. Searches go through FindTopWindows, whose callback
// filters by class, title and visibility, and PrintWindow describes the window chosen. Handles
// travel between runs as text, printed as hwnd by one command and read back with ParseWindow by
// another. Waiting commands poll against GetTickCount, while the menu command hooks the thread
// that owns the menu and receives the item text through shared memory.
static void PrintHex(const char* key, const char* text, int length) {
    printf("%s=", key);
    // The cast stops bytes from 0x80 up being sign-extended: 0xC0 prints as C0 and not as
    // FFFFFFC0.
    for (int i = 0; i < length; i++)
        printf("%02X", (unsigned char)text[i]);
    printf("\n");
}

static void PrintRect(const char* key, const RECT& r) {
    printf("%s=%ld,%ld,%ld,%ld\n", key, r.left, r.top, r.right, r.bottom);
}

// Base 0 lets the prefix choose: "0x1F" is 31, "31" is 31 and "010" is octal 8. Text that starts
// with no number gives 0.
static unsigned long ParseNumber(const char* text) {
    return strtoul(text, nullptr, 0);
}

// Window handles have 32 significant bits even in 64-bit Windows, so an unsigned long carries them
// both here and in the printed hwnd values.
static HWND ParseWindow(const char* text) {
    return (HWND)(UINT_PTR)ParseNumber(text);
}

static void PrintWindow(HWND window) {
    char className[256] = "";
    char title[1024] = "";
    GetClassNameA(window, className, sizeof className);
    // The length leaves out the terminator and is 0 for an empty title or a failed call, so
    // titlehex then has no digits.
    int titleLength = GetWindowTextA(window, title, sizeof title);
    RECT windowRect = {}, clientRect = {};
    GetWindowRect(window, &windowRect);
    GetClientRect(window, &clientRect);
    // GetClientRect reports a rectangle starting at 0,0. Shifting it by the client origin puts it
    // in screen coordinates like rect: a 640x480 area at 108,131 prints as 108,131,748,611.
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    OffsetRect(&clientRect, origin.x, origin.y);
    DWORD pid = 0;
    DWORD tid = GetWindowThreadProcessId(window, &pid);
    printf("hwnd=0x%lX\n", (unsigned long)(UINT_PTR)window);
    printf("class=%s\n", className);
    printf("title=%s\n", title);
    PrintHex("titlehex", title, titleLength);
    printf("style=0x%08lX\n", (unsigned long)GetWindowLongA(window, GWL_STYLE));
    printf("exstyle=0x%08lX\n", (unsigned long)GetWindowLongA(window, GWL_EXSTYLE));
    PrintRect("rect", windowRect);
    PrintRect("client", clientRect);
    printf("visible=%d\n", IsWindowVisible(window) ? 1 : 0);
    printf("enabled=%d\n", IsWindowEnabled(window) ? 1 : 0);
    printf("iconic=%d\n", IsIconic(window) ? 1 : 0);
    printf("zoomed=%d\n", IsZoomed(window) ? 1 : 0);
    printf("owner=0x%lX\n", (unsigned long)(UINT_PTR)GetWindow(window, GW_OWNER));
    // GetParent gives the parent of a child window but the owner of a popup window, so for an
    // owned popup this line repeats the owner.
    printf("parent=0x%lX\n", (unsigned long)(UINT_PTR)GetParent(window));
    printf("id=%ld\n", (long)GetWindowLongA(window, GWL_ID));
    printf("pid=%lu\n", (unsigned long)pid);
    printf("tid=%lu\n", (unsigned long)tid);
}

// Passes the filter into CollectWindow and the matches back out through the LPARAM. The strings
// are borrowed and must outlive the enumeration.
struct WindowQuery {
    const char* className; // null: any
    const char* title;     // null: any
    bool visibleOnly;
    std::vector<HWND> found;
};

// Returns TRUE on each path, because FALSE would stop EnumWindows; found therefore gets all
// matches, in the order the system delivers them. Class and title are compared whole and
// case-sensitively.
static BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
    WindowQuery* query = (WindowQuery*)param;
    if (query->visibleOnly && !IsWindowVisible(window)) return TRUE;
    char text[1024];
    if (query->className) {
        GetClassNameA(window, text, sizeof text);
        if (strcmp(text, query->className) != 0) return TRUE;
    }
    // GetWindowTextA cuts the title to 1023 bytes and a terminator, so a longer title does not
    // match its full text.
    if (query->title) {
        GetWindowTextA(window, text, sizeof text);
        if (strcmp(text, query->title) != 0) return TRUE;
    }
    query->found.push_back(window);
    return TRUE;
}

// "-" becomes the null that CollectWindow takes as no filter. An empty argument stays a filter and
// matches an empty title.
static const char* AnyIfDash(const char* text) {
    return strcmp(text, "-") == 0 ? nullptr : text;
}

static std::vector<HWND> FindTopWindows(const char* className, const char* title, bool visibleOnly) {
    WindowQuery query = {className, title, visibleOnly, {}};
    // EnumWindows returns after the last callback, so the query can live on the stack.
    EnumWindows(CollectWindow, (LPARAM)&query);
    return query.found;
}

static int CommandScreen() {
    printf("cxscreen=%d\n", GetSystemMetrics(SM_CXSCREEN));
    printf("cyscreen=%d\n", GetSystemMetrics(SM_CYSCREEN));
    printf("cxframe=%d\n", GetSystemMetrics(SM_CXSIZEFRAME));
    printf("cyframe=%d\n", GetSystemMetrics(SM_CYSIZEFRAME));
    printf("cycaption=%d\n", GetSystemMetrics(SM_CYCAPTION));
    printf("cymenu=%d\n", GetSystemMetrics(SM_CYMENU));
    printf("cxdoubleclk=%d\n", GetSystemMetrics(SM_CXDOUBLECLK));
    printf("doubleclicktime=%u\n", GetDoubleClickTime());
    RECT desktop = {};
    GetWindowRect(GetDesktopWindow(), &desktop);
    PrintRect("desktop", desktop);
    // A null window asks for the device context of the whole screen. It has to be released, with
    // the same null window.
    HDC screen = GetDC(nullptr);
    printf("bitspixel=%d\n", GetDeviceCaps(screen, BITSPIXEL));
    ReleaseDC(nullptr, screen);
    return 0;
}

static int CommandWindows() {
    std::vector<HWND> all = FindTopWindows(nullptr, nullptr, true);
    for (HWND window : all) {
        char className[256] = "", title[256] = "";
        GetClassNameA(window, className, sizeof className);
        GetWindowTextA(window, title, sizeof title);
        RECT r = {};
        GetWindowRect(window, &r);
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        // The title stands last on the line because it may contain spaces and equals signs; a
        // reader can take everything behind "title=" as its text.
        printf("hwnd=0x%lX owner=0x%lX pid=%lu rect=%ld,%ld,%ld,%ld class=%s title=%s\n",
               (unsigned long)(UINT_PTR)window, (unsigned long)(UINT_PTR)GetWindow(window, GW_OWNER),
               (unsigned long)pid, r.left, r.top, r.right, r.bottom, className, title);
    }
    return 0;
}

// window CLASS TITLE [any]: the first visible top-level window of that class and title ("-" for any);
// with "any" hidden windows count too.
static int CommandWindow(int argc, char** argv) {
    // The arguments start behind the command name, so CLASS is argv[0]. Returning 2 makes main
    // print the usage text.
    if (argc < 2) return 2;
    bool visibleOnly = !(argc > 2 && strcmp(argv[2], "any") == 0);
    std::vector<HWND> found = FindTopWindows(AnyIfDash(argv[0]), AnyIfDash(argv[1]), visibleOnly);
    printf("count=%u\n", (unsigned)found.size());
    if (found.empty()) return 1;
    PrintWindow(found[0]);
    return 0;
}

// wait CLASS TITLE MS: waits until such a visible window exists, then prints it as "window" does.
static int CommandWait(int argc, char** argv) {
    if (argc < 3) return 2;
    DWORD limit = ParseNumber(argv[2]);
    DWORD start = GetTickCount();
    for (;;) {
        // The search comes before the time check, so a limit of 0 still looks once.
        std::vector<HWND> found = FindTopWindows(AnyIfDash(argv[0]), AnyIfDash(argv[1]), true);
        if (!found.empty()) {
            printf("waited=%lu\n", (unsigned long)(GetTickCount() - start));
            PrintWindow(found[0]);
            return 0;
        }
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
        // 0x20, or 32 ms. With the 20 ms sleep the wait can run somewhat past the limit.
        if (GetTickCount() - start > limit) {
            printf("waited=%lu\n", (unsigned long)(GetTickCount() - start));
            return 1;
        }
        Sleep(20);
    }
}

// gone CLASS TITLE MS: waits until no visible window of that class and title is left.
static int CommandGone(int argc, char** argv) {
    if (argc < 3) return 2;
    DWORD limit = ParseNumber(argv[2]);
    DWORD start = GetTickCount();
    // Succeeds at once if no such window was there to begin with, so a caller that wants to see
    // one close must first know that it was open. A timeout prints nothing and is told by the exit
    // code.
    while (!FindTopWindows(AnyIfDash(argv[0]), AnyIfDash(argv[1]), true).empty()) {
        if (GetTickCount() - start > limit) return 1;
        Sleep(20);
    }
    printf("waited=%lu\n", (unsigned long)(GetTickCount() - start));
    return 0;
}

// A text's line breaks as \r and \n, so that each child stays on one line of the output.
static void KeepOnOneLine(char* text, size_t size) {
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (*c == '\r')
            out += "\\r";
        else if (*c == '\n')
            out += "\\n";
        else
            out += *c;
    }
    snprintf(text, size, "%s", out.c_str());
}

static BOOL CALLBACK PrintChild(HWND child, LPARAM) {
    char className[256] = "", text[1024] = "";
    GetClassNameA(child, className, sizeof className);
    GetWindowTextA(child, text, sizeof text);
    KeepOnOneLine(text, sizeof text);
    RECT r = {};
    GetWindowRect(child, &r);
    printf("child=0x%lX id=%ld class=%s style=0x%08lX visible=%d enabled=%d rect=%ld,%ld,%ld,%ld text=%s\n",
           (unsigned long)(UINT_PTR)child, (long)GetWindowLongA(child, GWL_ID), className,
           (unsigned long)GetWindowLongA(child, GWL_STYLE), IsWindowVisible(child) ? 1 : 0,
           IsWindowEnabled(child) ? 1 : 0, r.left, r.top, r.right, r.bottom, text);
    return TRUE;
}

// text HWND: the window's text as WM_GETTEXT gives it, which the system carries across processes
// (GetWindowText of another process's control reads only its caption: an edit box reads empty).
static int CommandText(int argc, char** argv) {
    if (argc < 1) return 2;
    HWND window = ParseWindow(argv[0]);
    if (!IsWindow(window)) return 1;
    char text[1024] = "";
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, (LPARAM)text, SMTO_ABORTIFHUNG, 5000, &copied))
        return 1;
    text[sizeof text - 1] = 0;
    KeepOnOneLine(text, sizeof text);
    printf("text=%s\n", text);
    return 0;
}

static int CommandChildren(int argc, char** argv) {
    if (argc < 1) return 2;
    HWND window = ParseWindow(argv[0]);
    // This also stops a handle that parsed as 0: EnumChildWindows with a null parent would list
    // the top-level windows instead.
    if (!IsWindow(window)) return 1;
    // The enumeration descends into children of children, so nested controls are listed too,
    // without a mark of their depth.
    EnumChildWindows(window, PrintChild, 0);
    return 0;
}

// menu: the popup menu window that is open now, and its items when the menu can be read from here.
static int CommandMenu() {
    // "#32768" is the system's window class for popup menus. With submenus open there are several
    // such windows; count gives their number and the first one found is used.
    std::vector<HWND> found = FindTopWindows("#32768", nullptr, true);
    printf("count=%u\n", (unsigned)found.size());
    if (found.empty()) return 1;
    HWND window = found[0];
    RECT r = {};
    GetWindowRect(window, &r);
    printf("hwnd=0x%lX\n", (unsigned long)(UINT_PTR)window);
    PrintRect("rect", r);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    printf("pid=%lu\n", (unsigned long)pid);
    // The items are read inside the menu's own thread: Wine keeps menus private to their process.
    DWORD tid = GetWindowThreadProcessId(window, nullptr);
    const DWORD blockSize = 8192;
    // The block and the event are created before the hook is installed, so both names exist by the
    // time the hook can first run. INVALID_HANDLE_VALUE backs the block with the paging file, and
    // its bytes start as zero.
    HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, blockSize, "LqProbeMenuBlock");
    // Manual reset and not yet signalled: once set, the event stays set, so a signal between two
    // waits is not lost.
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, "LqProbeMenuDone");
    HMODULE hookModule = LoadLibraryA("probehook.dll");
    // A 32-bit stdcall export may carry its argument size in its name, here 3 arguments of 4
    // bytes, hence "@12". The plain name is tried next.
    HOOKPROC hook = hookModule ? (HOOKPROC)(void*)GetProcAddress(hookModule, "ProbeMessageHook@12") : nullptr;
    if (hookModule && !hook) hook = (HOOKPROC)(void*)GetProcAddress(hookModule, "ProbeMessageHook");
    // A hook on a thread of another process must live in a DLL, because the system loads that
    // module into the hooked process. Giving tid limits it to the menu's thread.
    HHOOK installed = hook ? SetWindowsHookExA(WH_GETMESSAGE, hook, hookModule, tid) : nullptr;
    bool read = false;
    if (installed && mapping && done) {
        for (int attempt = 0; attempt < 40 && !read; attempt++) {
            // A WH_GETMESSAGE hook runs when its thread takes a message from the queue. WM_NULL
            // has no effect of its own and gives the thread one to take; 40 tries of 50 ms make
            // about 2 seconds at most.
            PostMessageA(window, WM_NULL, 0, 0);
            read = WaitForSingleObject(done, 50) == WAIT_OBJECT_0;
        }
    }
    // The hook is removed whether or not the read worked. The text outlives it, since the mapping
    // handle held here keeps the block alive.
    if (installed) UnhookWindowsHookEx(installed);
    const char* block = read ? (const char*)MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, blockSize) : nullptr;
    if (block) {
        // strnlen bounds the output by the block size, in case the text fills the block and leaves
        // no terminator.
        fwrite(block, 1, strnlen(block, blockSize), stdout);
        UnmapViewOfFile(block);
    } else {
        printf("items=unreadable\n");
    }
    if (done) CloseHandle(done);
    if (mapping) CloseHandle(mapping);
    // The view is already unmapped, so block serves just as a flag here. Unreadable items give 1
    // even though the window's own lines have been printed.
    return block ? 0 : 1;
}

static int CommandGui(int argc, char** argv) {
    if (argc < 1) return 2;
    HWND window = ParseWindow(argv[0]);
    DWORD tid = GetWindowThreadProcessId(window, nullptr);
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    // The thread id is tested first because GetGUIThreadInfo takes 0 as the foreground thread and
    // would describe some other window's state. cbSize must be set before the call or it fails.
    if (!tid || !GetGUIThreadInfo(tid, &info)) return 1;
    printf("flags=0x%lX\n", (unsigned long)info.flags);
    printf("active=0x%lX\n", (unsigned long)(UINT_PTR)info.hwndActive);
    printf("focus=0x%lX\n", (unsigned long)(UINT_PTR)info.hwndFocus);
    printf("capture=0x%lX\n", (unsigned long)(UINT_PTR)info.hwndCapture);
    printf("menuowner=0x%lX\n", (unsigned long)(UINT_PTR)info.hwndMenuOwner);
    return 0;
}

static int CommandForeground() {
    HWND window = GetForegroundWindow();
    // There can be no foreground window for a moment, for example while activation passes from one
    // window to another.
    if (!window) {
        printf("hwnd=0x0\n");
        return 1;
    }
    PrintWindow(window);
    return 0;
}

// If GetCursorInfo fails, the zeroed structure makes the cursor read as hidden at 0,0. position
// may be null when just the state is wanted.
static bool CursorShowing(POINT* position) {
    CURSORINFO info = {};
    info.cbSize = sizeof info;
    GetCursorInfo(&info);
    if (position) *position = info.ptScreenPos;
    return (info.flags & CURSOR_SHOWING) != 0;
}

static int CommandCursor() {
    CURSORINFO info = {};
    info.cbSize = sizeof info;
    if (!GetCursorInfo(&info)) return 1;
    printf("showing=%d\n", (info.flags & CURSOR_SHOWING) ? 1 : 0);
    printf("flags=0x%lX\n", (unsigned long)info.flags);
    printf("handle=0x%lX\n", (unsigned long)(UINT_PTR)info.hCursor);
    printf("pos=%ld,%ld\n", info.ptScreenPos.x, info.ptScreenPos.y);
    return 0;
}

// cursor-watch MS: prints "ready", then for MS milliseconds every change of the cursor's position
// and of its shown state, each with the milliseconds since the start, in one clock.
static int CommandCursorWatch(int argc, char** argv) {
    if (argc < 1) return 2;
    DWORD limit = ParseNumber(argv[0]);
    POINT last = {};
    bool showing = CursorShowing(&last);
    DWORD start = GetTickCount();
    printf("ready showing=%d pos=%ld,%ld\n", showing ? 1 : 0, last.x, last.y);
    // Flushed at once so that a reader on a pipe knows the starting state has been taken and can
    // begin to act.
    fflush(stdout);
    while (GetTickCount() - start < limit) {
        // Changes are found by sampling about every 5 ms: a move that is undone between two
        // samples goes unreported, and a move and a show seen in the same sample carry the same
        // time.
        Sleep(5);
        POINT now = {};
        bool nowShowing = CursorShowing(&now);
        DWORD t = GetTickCount() - start;
        if (now.x != last.x || now.y != last.y) {
            printf("%lu move %ld,%ld\n", (unsigned long)t, now.x, now.y);
            last = now;
        }
        if (nowShowing != showing) {
            printf("%lu %s\n", (unsigned long)t, nowShowing ? "shown" : "hidden");
            showing = nowShowing;
        }
        fflush(stdout);
    }
    printf("end\n");
    return 0;
}

static int CommandSend(int argc, char** argv) {
    if (argc < 4) return 2;
    HWND window = ParseWindow(argv[0]);
    if (!IsWindow(window)) return 1;
    DWORD_PTR result = 0;
    // The call waits for the window's answer, at most 5 seconds, and gives up earlier if the
    // thread counts as hung. Its success is separate from the answer, so a message that returns 0
    // still prints result=0 and exits with 0.
    if (!SendMessageTimeoutA(window, ParseNumber(argv[1]), ParseNumber(argv[2]), ParseNumber(argv[3]),
                             SMTO_ABORTIFHUNG, 5000, &result))
        return 1;
    printf("result=%ld\n", (long)result);
    return 0;
}

// Also prints when the message was posted on the performance counter, in milliseconds: the
// clock the stand-in library's trace stamps its frames with.
static int CommandPost(int argc, char** argv) {
    if (argc < 4) return 2;
    HWND window = ParseWindow(argv[0]);
    if (!PostMessageA(window, ParseNumber(argv[1]), ParseNumber(argv[2]), ParseNumber(argv[3]))) return 1;
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    printf("posted_ms=%.3f\n", (double)now.QuadPart * 1000.0 / (double)frequency.QuadPart);
    return 0;
}

// start COMMANDLINE: starts a process with exactly that command line, prints its pid, waits for it
// and prints its exit code.
static int CommandStart(int argc, char** argv) {
    if (argc < 1) return 2;
    // CreateProcessA takes a writable buffer, hence the copy. With a null application name the
    // first part of this text names the program to run.
    std::string commandLine = argv[0];
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        printf("error=%lu\n", (unsigned long)GetLastError());
        return 1;
    }
    printf("pid=%lu\n", (unsigned long)process.dwProcessId);
    // The pid has to leave the buffer before the wait, so that the caller can use it while the
    // process is still running.
    fflush(stdout);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    // The child's exit code is printed and not passed on: the probe itself returns 0 once the
    // process has been started and has ended.
    printf("exit=%lu\n", (unsigned long)code);
    return 0;
}

static int CommandCommandLine() {
    // This is the probe's own command line with its quotes and spacing as given, which argv no
    // longer shows. Run through the start command, it shows what a new process receives.
    printf("cmdline=%s\n", GetCommandLineA());
    return 0;
}

// process PID: the process's memory, handle and window-object counters.
static int CommandProcess(int argc, char** argv) {
    if (argc < 1) return 2;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ParseNumber(argv[0]));
    if (!process) return 1;
    // PrivateUsage exists just in the extended structure. The function is declared for the shorter
    // one and tells them apart by the size, hence the cast.
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(process, (PROCESS_MEMORY_COUNTERS*)&memory, sizeof memory);
    DWORD handles = 0;
    GetProcessHandleCount(process, &handles);
    printf("private=%lu\n", (unsigned long)memory.PrivateUsage);
    printf("workingset=%lu\n", (unsigned long)memory.WorkingSetSize);
    printf("pagefile=%lu\n", (unsigned long)memory.PagefileUsage);
    printf("handles=%lu\n", (unsigned long)handles);
    printf("gdi=%lu\n", (unsigned long)GetGuiResources(process, GR_GDIOBJECTS));
    printf("user=%lu\n", (unsigned long)GetGuiResources(process, GR_USEROBJECTS));
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    // A process that has ended can still be opened while someone holds a handle to it, so a
    // successful open does not prove that it runs. STILL_ACTIVE is the ordinary value 259, and a
    // process that exited with 259 would also read as running.
    printf("running=%d\n", code == STILL_ACTIVE ? 1 : 0);
    CloseHandle(process);
    return 0;
}

static void Usage() {
    fprintf(stderr, "usage: probe screen | windows | window CLASS TITLE [any] | wait CLASS TITLE MS |\n"
                    "       gone CLASS TITLE MS | children HWND | menu | gui HWND | foreground | cursor |\n"
                    "       cursor-watch MS | send HWND MSG WPARAM LPARAM | post HWND MSG WPARAM LPARAM |\n"
                    "       start COMMANDLINE | cmdline | process PID\n");
}

int main(int argc, char** argv) {
    if (argc < 2) {
        Usage();
        return 2;
    }
    const char* command = argv[1];
    int restCount = argc - 2;
    char** rest = argv + 2;
    int result = 2;
    if (strcmp(command, "screen") == 0)
        result = CommandScreen();
    else if (strcmp(command, "windows") == 0)
        result = CommandWindows();
    else if (strcmp(command, "window") == 0)
        result = CommandWindow(restCount, rest);
    else if (strcmp(command, "wait") == 0)
        result = CommandWait(restCount, rest);
    else if (strcmp(command, "gone") == 0)
        result = CommandGone(restCount, rest);
    else if (strcmp(command, "children") == 0)
        result = CommandChildren(restCount, rest);
    else if (strcmp(command, "text") == 0)
        result = CommandText(restCount, rest);
    else if (strcmp(command, "menu") == 0)
        result = CommandMenu();
    else if (strcmp(command, "gui") == 0)
        result = CommandGui(restCount, rest);
    else if (strcmp(command, "foreground") == 0)
        result = CommandForeground();
    else if (strcmp(command, "cursor") == 0)
        result = CommandCursor();
    else if (strcmp(command, "cursor-watch") == 0)
        result = CommandCursorWatch(restCount, rest);
    else if (strcmp(command, "send") == 0)
        result = CommandSend(restCount, rest);
    else if (strcmp(command, "post") == 0)
        result = CommandPost(restCount, rest);
    else if (strcmp(command, "start") == 0)
        result = CommandStart(restCount, rest);
    else if (strcmp(command, "cmdline") == 0)
        result = CommandCommandLine();
    else if (strcmp(command, "process") == 0)
        result = CommandProcess(restCount, rest);
    if (result == 2) Usage();
    fflush(stdout);
    return result;
}
