// Dialog 106 opened and closed many times in this process, from the program's own resources and
// dialog procedure: every opening must give back what it took (its small icon, GDI objects,
// windows).
//
// GetGuiResources answers 0 under Wine 8, so GDI objects are counted in the GDI handle table that
// Wine shares with the process through its PEB, once the counter has been seen to follow icons.
#include <windows.h>
#include <winternl.h>
#include <stdio.h>

#include <vector>

#include <gtest/gtest.h>

#include "../support/GdiObjectCount.h"

#include "converter/ConversionDialog.h"
#include "ConversionWorker.h"

namespace {

BOOL CALLBACK CountWindow(HWND window, LPARAM count) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == GetCurrentProcessId()) ++*(size_t*)count;
    return TRUE;
}

size_t CountWindows() {
    size_t count = 0;
    EnumWindows(CountWindow, (LPARAM)&count);
    return count;
}

double NowMs() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return now.QuadPart * 1000.0 / frequency.QuadPart;
}

// What one opening saw: its small icon, when WM_CLOSE was posted and when DialogBoxParam returned.
struct Opening {
    HICON icon;
    double closeAsked;
    double returned;
};
Opening current;

// A thread timer inside the dialog's modal loop: once the dialog is up, read its icon and close it.
void CALLBACK CloseWhenShown(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = FindWindowA("#32770", "bik -> avi");
    if (!dialog || !IsWindowVisible(dialog) || current.closeAsked) return;
    current.icon = (HICON)SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0);
    current.closeAsked = NowMs();
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    KillTimer(nullptr, timer);
}

Opening OpenAndClose(HWND owner) {
    current = Opening();
    SetTimer(nullptr, 0, 10, CloseWhenShown);
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(106), owner, ConversionDialogProc, 0);
    current.returned = NowMs();
    return current;
}

bool IsLiveIcon(HICON icon) {
    ICONINFO info;
    if (!GetIconInfo(icon, &info)) return false;
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return true;
}

HWND MakeOwner() {
    return CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

} // namespace

TEST(GdiCounter, SeesIconsComeAndGo) {
    const DWORD start = CountGdiObjects();
    HICON icon = (HICON)LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(108), IMAGE_ICON, 0, 0, 0);
    ASSERT_NE(icon, nullptr) << "icon 108 is in the test's resources";
    EXPECT_GT(CountGdiObjects(), start);
    DestroyIcon(icon);
    EXPECT_EQ(CountGdiObjects(), start);
}

TEST(ConversionDialog, OpeningsLeaveNothingBehind) {
    HWND owner = MakeOwner();
    ASSERT_NE(owner, nullptr);
    // The first two openings load what stays loaded (the dialog's font, a shared icon, Wine's
    // caches of the controls).
    Opening first = OpenAndClose(owner);
    ASSERT_NE(first.icon, nullptr) << "the dialog shows icon 108";
    OpenAndClose(owner);
    const DWORD gdiBefore = CountGdiObjects();
    const size_t windowsBefore = CountWindows();

    std::vector<double> closeMs;
    for (int i = 0; i < 10; i++) {
        Opening o = OpenAndClose(owner);
        ASSERT_NE(o.closeAsked, 0.0) << "opening " << i << " showed the dialog";
        closeMs.push_back(o.returned - o.closeAsked);
        // The icon of an opening is the shared one, or it went with its dialog.
        EXPECT_TRUE(o.icon == first.icon || !IsLiveIcon(o.icon)) << "opening " << i;
        EXPECT_NE(o.icon, nullptr) << "opening " << i;
    }
    const DWORD gdiAfter = CountGdiObjects();
    EXPECT_EQ(gdiAfter, gdiBefore) << "GDI objects after 10 more openings";
    EXPECT_EQ(CountWindows(), windowsBefore) << "windows after 10 more openings";

    // Only printed: without a window manager Wine's X11 driver waits up to 2 s for one to confirm
    // that the hidden dialog is withdrawn, whatever the program does.
    double slowest = 0;
    for (double ms : closeMs)
        slowest = ms > slowest ? ms : slowest;
    printf("WM_CLOSE to DialogBoxParam's return: first %.1f ms, slowest %.1f ms\n", closeMs[0], slowest);
    DestroyWindow(owner);
}

// The dialog's thread outlives a source that cannot be opened until it is stopped, as its Start
// and Stop buttons expect; the library's own thread ends by itself.
TEST(ConversionDialog, ThreadWaitsForStopAfterAFailedOpen) {
    static ConversionJob job;
    ConversionWorker worker;
    job.sourcePath = "no such movie.bik";
    job.result.store(0);
    ASSERT_TRUE(worker.Start(job, ConvertForDialog));
    const double start = NowMs();
    while (job.result.load() == 0 && NowMs() - start < 10000)
        Sleep(10);
    ASSERT_EQ(job.result.load(), static_cast<int32_t>(ConversionResult::SourceOpenFailed));
    Sleep(200);
    EXPECT_TRUE(worker.ThreadRunning()) << "the thread ended 200 ms after the failed open, without a stop";
    worker.Stop();
    EXPECT_FALSE(worker.ThreadRunning());
}
