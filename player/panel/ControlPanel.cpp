// The floating control panel. Its dialog procedure is still to come; SetPaused and PlacePanel
// already do their whole job.
#include "panel/ControlPanel.h"
#include "playback/MoviePlayer.h"
#include "shell/UiState.h"

HWND playButton = nullptr;
HBITMAP pauseBitmap = nullptr;
static HBITMAP playBitmap = nullptr;

INT_PTR CALLBACK ControlPanelProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

void SetPaused(bool paused) {
    if (HBINK movie = moviePlayer.Movie()) BinkPause(movie, paused ? 1 : 0);
    SendMessageA(playButton, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)(paused ? playBitmap : pauseBitmap));
    uiActivity.paused = paused;
}

void PlacePanel(HWND main) {
    RECT panel;
    GetWindowRect(panelWindow, &panel);
    int h = panel.bottom - panel.top;
    int cx = GetSystemMetrics(SM_CXDLGFRAME);
    int cy = GetSystemMetrics(SM_CYDLGFRAME);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT m;
    GetWindowRect(main, &m);
    int width = m.right - m.left - 2 * cx;
    int leastWidth = panelInitialRect.right - panelInitialRect.left;
    if (width < leastWidth) width = leastWidth;
    int x = m.left + cx;
    int y = m.bottom;
    if (m.bottom > screenHeight - h) y = m.bottom - h - cy;
    MoveWindow(panelWindow, x, y, width, h, TRUE);
    if (m.left >= -30 && m.top >= -30) ShowWindow(panelWindow, SW_SHOWNORMAL);
    uiActivity.panelVisible = true;
}
