#include "shell/ScreenModes.h"

#include "playback/MoviePlayer.h"
#include "shell/PopupMenu.h"
#include "shell/ShellLogic.h"

RECT savedWindowRect = {0, 0, 0, 0};

static void PlaceAtSavedRect(HWND window, UINT flags) {
    SetWindowPos(window, HWND_NOTOPMOST, savedWindowRect.left, savedWindowRect.top,
                 savedWindowRect.right - savedWindowRect.left, savedWindowRect.bottom - savedWindowRect.top,
                 SWP_SHOWWINDOW | flags);
}

void EnterWholeScreen(HWND window) {
    GetWindowRect(window, &savedWindowRect);
    SetWindowLongA(window, GWL_STYLE, WholeScreenStyle);
    // A window that already had the screen's rectangle would otherwise keep its old frame.
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                 SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    popupMenu.SetScreenModeItem(ScreenForm::WholeScreen);
}

void LeaveWholeScreen(HWND window) {
    PlaceAtSavedRect(window, 0);
    SetWindowLongA(window, GWL_STYLE, NormalWindowStyle);
    // Once more for the new style: the same rectangle alone would not make the system work out
    // the caption and frame again, and the picture would cover them until the next resize.
    PlaceAtSavedRect(window, SWP_FRAMECHANGED);
    popupMenu.SetScreenModeItem(ScreenForm::NormalWindow);
}

void MoveWindowToMovie(HWND window) {
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRectEx(&frame, (DWORD)GetWindowLongA(window, GWL_STYLE), FALSE,
                       (DWORD)GetWindowLongA(window, GWL_EXSTYLE));
    Placement p = MovieWindowPlacement(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                       moviePlayer.Width(), moviePlayer.Height(),
                                       {-frame.left, -frame.top, frame.right, frame.bottom,
                                        GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)});
    MoveWindow(window, p.x, p.y, p.width, p.height, TRUE);
}

void FitWindowToMovie(HWND window) {
    if (moviePlayer.Width() == 0) return;
    LeaveWholeScreen(window);
    MoveWindowToMovie(window);
    GetWindowRect(window, &savedWindowRect);
}
