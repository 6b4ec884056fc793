#include "shell/ScreenModes.h"

#include "playback/MoviePlayer.h"
#include "shell/PopupMenu.h"
#include "shell/ShellLogic.h"

RECT savedWindowRect = {0, 0, 0, 0};

static void PlaceAtSavedRect(HWND window) {
    SetWindowPos(window, HWND_NOTOPMOST, savedWindowRect.left, savedWindowRect.top,
                 savedWindowRect.right - savedWindowRect.left, savedWindowRect.bottom - savedWindowRect.top,
                 SWP_SHOWWINDOW);
}

void EnterWholeScreen(HWND window) {
    GetWindowRect(window, &savedWindowRect);
    SetWindowLongA(window, GWL_STYLE, WholeScreenStyle);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                 SWP_SHOWWINDOW);
    popupMenu.SetScreenModeItem(ScreenForm::WholeScreen);
}

void LeaveWholeScreen(HWND window) {
    PlaceAtSavedRect(window);
    SetWindowLongA(window, GWL_STYLE, NormalWindowStyle);
    // Once more now that the frame is back, so the rectangle is the saved one exactly.
    PlaceAtSavedRect(window);
    popupMenu.SetScreenModeItem(ScreenForm::NormalWindow);
}

void FitWindowToMovie(HWND window) {
    if (moviePlayer.Width() == 0) return;
    LeaveWholeScreen(window);
    Placement p = CentredPlacement(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                   moviePlayer.Width(), moviePlayer.Height());
    MoveWindow(window, p.x, p.y, p.width, p.height, TRUE);
    GetWindowRect(window, &savedWindowRect);
}
