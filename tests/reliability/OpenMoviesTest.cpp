// Opening 200 movies one after another in the real player window (the player's start-up, the
// stand-in library, DirectDraw) must leave the process's resources flat. Movies of many sizes are
// opened and played up to a shown frame; every fifth open is a file that fails to open.
//
// What Wine 8 counts: GetGuiResources answers 0 for GDI and USER objects, and the private-bytes
// and handle-count fields of the process counters are 0 as well. So GDI objects are counted in
// the GDI handle table that Wine shares with the process through its PEB (where a system counts
// them, GetGuiResources is used), and the test first proves that counter sees brushes come and
// go. USER objects are measured as the process's windows; further real measures are the kernel
// handles that answer GetHandleInformation, the committed private memory that VirtualQuery sees
// and the busy blocks of the process's heaps. The resident set is only printed: under Wine it
// creeps up by itself on every DirectDraw rebuild (a loop of VideoPresenter Release/Create alone
// grows it as much), in memory of the graphics driver that the program does not own.
#include <windows.h>
#include <psapi.h>
#include <winternl.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/GdiObjectCount.h"

#include "../support/MovieFixtures.h"
#include "panel/FileChooser.h"
#include "playback/MoviePlayer.h"
#include "playback/VideoPresenter.h"
#include "shell/PlayerShell.h"
#include "shell/UiState.h"

namespace {

struct Counters {
    size_t kernelHandles;
    size_t windows;
    size_t committedPrivate;
    size_t heapBusy;
    size_t residentSet;
    DWORD gdiObjects;
    DWORD userObjects;
    size_t privateUsage;
    DWORD handleCount;
};

size_t CountKernelHandles() {
    size_t count = 0;
    DWORD flags;
    for (UINT_PTR value = 4; value < 0x20000; value += 4)
        if (GetHandleInformation((HANDLE)value, &flags)) count++;
    return count;
}

BOOL CALLBACK CountChild(HWND, LPARAM param) {
    ++*(size_t*)param;
    return TRUE;
}

BOOL CALLBACK CountOwnWindow(HWND window, LPARAM param) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == GetCurrentProcessId()) {
        ++*(size_t*)param;
        EnumChildWindows(window, CountChild, param);
    }
    return TRUE;
}

size_t CommittedPrivateBytes() {
    size_t total = 0;
    MEMORY_BASIC_INFORMATION info;
    for (char* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
        char* next = (char*)info.BaseAddress + info.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return total;
}

// Busy bytes of every heap of the process: the process heap and the C runtime's own.
size_t HeapBusyBytes() {
    HANDLE heaps[64];
    DWORD count = GetProcessHeaps(64, heaps);
    size_t total = 0;
    for (DWORD i = 0; i < count && i < 64; i++) {
        HeapLock(heaps[i]);
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

Counters Measure() {
    Counters c = {};
    c.kernelHandles = CountKernelHandles();
    EnumWindows(CountOwnWindow, (LPARAM)&c.windows);
    c.committedPrivate = CommittedPrivateBytes();
    c.heapBusy = HeapBusyBytes();
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), (PROCESS_MEMORY_COUNTERS*)&memory, sizeof memory);
    c.residentSet = memory.WorkingSetSize;
    c.privateUsage = memory.PrivateUsage;
    c.gdiObjects = CountGdiObjects();
    c.userObjects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    GetProcessHandleCount(GetCurrentProcess(), &c.handleCount);
    return c;
}

void Print(const char* when, const Counters& c) {
    printf("%-12s handles %u, windows %u, committed %u KiB, heap %u KiB, resident %u KiB, "
           "GDI %lu, USER %lu, private usage %u KiB, handle count %lu\n",
           when, (unsigned)c.kernelHandles, (unsigned)c.windows, (unsigned)(c.committedPrivate / 1024),
           (unsigned)(c.heapBusy / 1024), (unsigned)(c.residentSet / 1024), c.gdiObjects, c.userObjects,
           (unsigned)(c.privateUsage / 1024), c.handleCount);
}

bool WriteMovie(const std::string& path, uint32_t width, uint32_t height, uint32_t frames) {
    MovieHeader header = {};
    header.width = width;
    header.height = height;
    header.rateNum = 60;
    header.rateDiv = 1;
    return !WriteFixtureMovie(path, header, frames, [&](uint32_t i) {
                std::vector<uint8_t> pixels((size_t)width * height * 3);
                for (size_t p = 0; p < pixels.size(); p++)
                    pixels[p] = (uint8_t)(p * 5 + i * 40);
                return pixels;
            }).path.empty();
}

bool WriteBytes(const std::string& path, const void* data, size_t size) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = fwrite(data, 1, size, file) == size;
    return fclose(file) == 0 && ok;
}

void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Plays the open movie until one frame was shown (or gives up after a second).
bool ShowOneFrame() {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 1000) {
        PumpMessages();
        int result = moviePlayer.Pump();
        if (result == 0) return true;
        if (result < 0) return false;
        Sleep(1);
    }
    return false;
}

class OpenMovies : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        char dir[MAX_PATH];
        GetTempFileNameA(temp, "lqr", 0, dir);
        DeleteFileA(dir);
        CreateDirectoryA(dir, nullptr);
        folder = dir;
    }
    static void TearDownTestSuite() {
        for (const std::string& f : files)
            DeleteFileA(f.c_str());
        RemoveDirectoryA(folder.c_str());
    }
    static std::string File(const char* name) {
        std::string path = folder + "\\" + name;
        files.push_back(path);
        return path;
    }
    static std::string folder;
    static std::vector<std::string> files;
};

std::string OpenMovies::folder;
std::vector<std::string> OpenMovies::files;

TEST(GdiCounter, SeesObjectsComeAndGo) {
    DWORD start = CountGdiObjects();
    HBRUSH brushes[5];
    for (int i = 0; i < 5; i++)
        brushes[i] = CreateSolidBrush(RGB(i, 20, 40));
    EXPECT_EQ(CountGdiObjects(), start + 5);
    for (HBRUSH brush : brushes)
        DeleteObject(brush);
    EXPECT_EQ(CountGdiObjects(), start);
}

TEST_F(OpenMovies, TwoHundredOpensLeaveResourcesFlat) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    LoadStringA(instance, 103, titleText, sizeof titleText);
    LoadStringA(instance, 109, classNameText, sizeof classNameText);
    RegisterPlayerClass(instance);
    ASSERT_TRUE(InitPlayerWindow(instance, SW_SHOWNORMAL));
    ASSERT_NE(panelWindow, nullptr) << "the player's resources are linked in";

    struct Size {
        uint32_t width, height;
    };
    const Size sizes[] = {{1, 1},     {16, 9},   {64, 48},   {320, 240},
                          {321, 241}, {17, 300}, {640, 480}, {800, 200}};
    std::vector<std::string> good;
    char name[64];
    for (const Size& s : sizes) {
        snprintf(name, sizeof name, "m%ux%u.bik", s.width, s.height);
        good.push_back(File(name));
        ASSERT_TRUE(WriteMovie(good.back(), s.width, s.height, 3)) << good.back();
    }
    // Files that fail to open: missing, empty, a header only, a header naming too many frames.
    std::vector<std::string> bad = {File("missing.bik"), File("empty.bik"), File("header.bik"),
                                    File("short.bik")};
    ASSERT_TRUE(WriteBytes(bad[1], "", 0));
    {
        std::string whole = File("whole.bik");
        ASSERT_TRUE(WriteMovie(whole, 32, 32, 2));
        FILE* file = fopen(whole.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        std::vector<uint8_t> bytes(4096);
        size_t size = fread(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        ASSERT_GT(size, MOVIE_HEADER_SIZE + 100);
        ASSERT_TRUE(WriteBytes(bad[2], bytes.data(), MOVIE_HEADER_SIZE));
        ASSERT_TRUE(WriteBytes(bad[3], bytes.data(), size - 100));
    }

    const int opens = 200;
    const int warmUp = 40;
    Counters before = {}, after = {};
    int shown = 0, failed = 0;
    for (int i = 0; i < opens; i++) {
        if (i == warmUp) {
            before = Measure();
            Print("after 40", before);
        }
        bool fails = i % 5 == 4;
        const std::string& path = fails ? bad[(i / 5) % bad.size()] : good[i % good.size()];
        OpenMovieIntoWindow(path.c_str(), mainWindow);
        if (fails) {
            EXPECT_EQ(moviePlayer.Movie(), nullptr) << path;
            EXPECT_STREQ(CurrentMovieName, "") << path;
            // The failure's message box is left out here: it waits for a click.
            MSG told;
            EXPECT_TRUE(PeekMessageA(&told, mainWindow, OpenFailedMessage, OpenFailedMessage, PM_REMOVE));
            failed++;
        } else {
            ASSERT_NE(moviePlayer.Movie(), nullptr) << path;
            EXPECT_STREQ(CurrentMovieName, path.c_str());
            if (ShowOneFrame()) shown++;
        }
        PumpMessages();
    }
    moviePlayer.Close();
    PumpMessages();
    after = Measure();
    Print("after 200", after);
    EXPECT_EQ(failed, opens / 5);
    EXPECT_EQ(shown, opens - opens / 5) << "every movie that opened showed a frame";

    EXPECT_LE(after.kernelHandles, before.kernelHandles + 2);
    EXPECT_GT(before.kernelHandles, 0u) << "the handle count must see this process's handles";
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_GT(before.windows, 2u);
    EXPECT_LE(after.gdiObjects, before.gdiObjects + 4);
    EXPECT_LE(after.userObjects, before.userObjects + 4);
    EXPECT_LE(after.handleCount, before.handleCount + 2);
    // Both measurements come right after a failed open that followed the same 640x480 movie, so
    // the same surfaces are built. 160 opens that each kept a frame buffer or a back surface would
    // add tens of MiB; keeping 2 KiB an open would show in the heap.
    const size_t slack = 1u << 20;
    EXPECT_LE(after.committedPrivate, before.committedPrivate + slack);
    EXPECT_LE(after.heapBusy, before.heapBusy + slack / 4);
    EXPECT_LE(after.privateUsage, before.privateUsage + slack);

    // Ended before the process ends, as in the player window test: DirectDraw's command thread
    // stopped by Wine at the process's end can make the exit outlast what Wine's server waits.
    VideoPresenter::Instance().Release();
    DestroyWindow(mainWindow);
    PumpMessages();
}

} // namespace
