// The floating control panel (dialog 129): seek bar, volume bar and four bitmap buttons.
#include "panel/ControlPanel.h"
#include <commctrl.h>
#include <mmsystem.h>
#include "converter/ConversionDialog.h"
#include "panel/FileChooser.h"
#include "panel/PanelMath.h"
#include "playback/MoviePlayer.h"
#include "shell/UiState.h"

HWND playButton = nullptr;
HBITMAP pauseBitmap = nullptr;

static HWND seekBar = nullptr;
static HWND volumeBar = nullptr;
static HWND stopButton = nullptr;
static HWND openButton = nullptr;
static HWND convertButton = nullptr;
static HBITMAP playBitmap = nullptr;
static HBITMAP stopBitmap = nullptr;
static HBITMAP openBitmap = nullptr;
static HBITMAP convertBitmap = nullptr;
// One flag for both bars: while either is worked, the timer moves neither.
static bool trackbarDragging = false;

static void ShowVolume() {
    DWORD volume = 0;
    // Wine (and a machine without a mixer) cannot read the volume; the bar then keeps showing
    // what it showed, the user's last setting or the loudest at start.
    if (waveOutGetVolume((HWAVEOUT)0, &volume) != MMSYSERR_NOERROR) return;
    SendMessageA(volumeBar, TBM_SETPOS, TRUE, PositionFromVolume(volume));
}

static void FollowMovie() {
    uint32_t next = 0, count = 0;
    if (HBINK movie = moviePlayer.Movie()) {
        next = movie->currentFrame;
        count = moviePlayer.FrameCount();
    }
    SendMessageA(seekBar, TBM_SETPOS, TRUE, SeekBarPosition(next, count));
}

// What each control does, with its keys (Windows-1251: this file is compiled to that code page).
static const struct {
    int id;
    const char* text;
} controlTips[] = {
    {1000, "Позиция в фильме (Влево / Вправо: 5 секунд, Home: начало, запятая / точка: кадр)"},
    {1001, "Громкость (Вверх / Вниз: на 1/16, M: без звука)"},
    {1004, "Пауза / воспроизведение (Пробел)"},
    {1005, "Стоп: к первому кадру"},
    {1006, "Открыть файл (Page Down / Page Up: следующий / предыдущий в папке)"},
    {1007, "Преобразовать в avi"},
};

// One tooltip window for the panel's lifetime, however often the dialog is initialised.
static HWND panelTips = nullptr;

static void AddTooltips(HWND dialog) {
    if (panelTips && IsWindow(panelTips) && GetWindow(panelTips, GW_OWNER) == dialog) return;
    panelTips =
        CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr, appInstance, nullptr);
    if (!panelTips) return;
    for (const auto& tip : controlTips) {
        TOOLINFOA tool = {};
        tool.cbSize = TTTOOLINFOA_V1_SIZE;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = dialog;
        tool.uId = (UINT_PTR)GetDlgItem(dialog, tip.id);
        tool.lpszText = (LPSTR)tip.text;
        if (tool.uId) SendMessageA(panelTips, TTM_ADDTOOLA, 0, (LPARAM)&tool);
    }
    // Long texts wrap instead of running off the screen.
    SendMessageA(panelTips, TTM_SETMAXTIPWIDTH, 0, 400);
}

static BOOL InitPanel(HWND dialog) {
    SetTimer(dialog, 0, 500, nullptr);
    seekBar = GetDlgItem(dialog, 1000);
    SendMessageA(seekBar, TBM_SETRANGEMAX, TRUE, seekBarMax);
    volumeBar = GetDlgItem(dialog, 1001);
    SendMessageA(volumeBar, TBM_SETRANGEMIN, TRUE, 0);
    SendMessageA(volumeBar, TBM_SETRANGEMAX, TRUE, volumeBarMax);
    ShowVolume();
    AddTooltips(dialog);

    HINSTANCE module = appInstance;
    playBitmap = LoadBitmapA(module, MAKEINTRESOURCEA(132));
    stopBitmap = LoadBitmapA(module, MAKEINTRESOURCEA(133));
    pauseBitmap = LoadBitmapA(module, MAKEINTRESOURCEA(134));
    openBitmap = LoadBitmapA(module, MAKEINTRESOURCEA(137));
    convertBitmap = LoadBitmapA(module, MAKEINTRESOURCEA(138));
    if (!playBitmap || !stopBitmap || !pauseBitmap || !openBitmap || !convertBitmap) return FALSE;

    playButton = GetDlgItem(dialog, 1004);
    stopButton = GetDlgItem(dialog, 1005);
    openButton = GetDlgItem(dialog, 1006);
    convertButton = GetDlgItem(dialog, 1007);
    SendMessageA(playButton, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)playBitmap);
    SendMessageA(stopButton, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)stopBitmap);
    SendMessageA(openButton, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)openBitmap);
    SendMessageA(convertButton, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)convertBitmap);
    trackbarDragging = false;
    return TRUE;
}

static void OnSeekBar(WPARAM wParam) {
    switch (LOWORD(wParam)) {
    case TB_PAGEDOWN:
    case TB_THUMBTRACK:
        trackbarDragging = true;
        break;
    case TB_ENDTRACK: {
        int position = (int)SendMessageA(seekBar, TBM_GETPOS, 0, 0);
        moviePlayer.Goto(SeekTargetFrame(moviePlayer.FrameCount(), position));
        trackbarDragging = false;
        break;
    }
    }
}

static void OnVolumeBar(WPARAM wParam) {
    switch (LOWORD(wParam)) {
    case TB_PAGEDOWN:
    case TB_THUMBTRACK:
        trackbarDragging = true;
        break;
    case TB_ENDTRACK: {
        int position = (int)SendMessageA(volumeBar, TBM_GETPOS, 0, 0);
        waveOutSetVolume((HWAVEOUT)0, VolumeFromPosition(position));
        trackbarDragging = false;
        break;
    }
    }
}

static void OnCommand(HWND dialog, WPARAM wParam) {
    int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (id) {
        case 1004:
            SetPaused(!uiActivity.paused);
            break;
        case 1005:
            SetPaused(true);
            moviePlayer.Goto(0);
            break;
        case 1006:
            EnableWindow(dialog, FALSE);
            ChooseAndOpenMovie();
            EnableWindow(dialog, TRUE);
            break;
        case 1007:
            uiActivity.modalUiOpen = true;
            EnableWindow(dialog, FALSE);
            DialogBoxParamA(appInstance, MAKEINTRESOURCEA(106), PlayerWindow, ConversionDialogProc, 0);
            EnableWindow(dialog, TRUE);
            uiActivity.modalUiOpen = false;
            break;
        }
    }
    // Enter or Esc in the panel: hide it, but it still counts as shown for the main window's toggle.
    if (id == IDOK || id == IDCANCEL) ShowWindow(dialog, SW_HIDE);
}

INT_PTR CALLBACK ControlPanelProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return InitPanel(dialog);
    case WM_TIMER:
        if (!trackbarDragging) {
            FollowMovie();
            ShowVolume();
        }
        return TRUE;
    case WM_HSCROLL:
        if ((HWND)lParam == seekBar) OnSeekBar(wParam);
        return TRUE;
    case WM_VSCROLL:
        if ((HWND)lParam == volumeBar) OnVolumeBar(wParam);
        return TRUE;
    case WM_COMMAND:
        OnCommand(dialog, wParam);
        return TRUE;
    }
    return FALSE;
}

void SetPaused(bool paused) {
    if (HBINK movie = moviePlayer.Movie()) BinkPause(movie, paused ? 1 : 0);
    HBITMAP image = paused ? playBitmap : pauseBitmap;
    // A version 6 button may keep a GDI object for every BM_SETIMAGE, even of the image it
    // already shows (Wine's does); opening movie after movie must not pile them up.
    if ((HBITMAP)SendMessageA(playButton, BM_GETIMAGE, IMAGE_BITMAP, 0) != image)
        SendMessageA(playButton, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)image);
    uiActivity.paused = paused;
}

void PlacePanel(HWND main) {
    // Zeroed: GetWindowRect leaves them untouched for a panel or window that does not exist.
    RECT panel = {};
    GetWindowRect(panelWindow, &panel);
    RECT m = {};
    GetWindowRect(main, &m);
    PanelRect mainRect = {m.left, m.top, m.right, m.bottom};
    PanelPlacement place = PlacePanelRect(
        mainRect, panel.bottom - panel.top, panelInitialRect.right - panelInitialRect.left,
        GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CYDLGFRAME), GetSystemMetrics(SM_CYSCREEN));
    MoveWindow(panelWindow, place.x, place.y, place.width, place.height, TRUE);
    if (place.show) ShowWindow(panelWindow, SW_SHOWNORMAL);
    uiActivity.panelVisible = true;
}

// Wine cannot read the wave-out volume: the bar then holds the player's own last setting.
uint16_t PlayerVolume() {
    DWORD volume = 0;
    if (waveOutGetVolume((HWAVEOUT)0, &volume) != MMSYSERR_NOERROR)
        volume = VolumeFromPosition((int)SendMessageA(volumeBar, TBM_GETPOS, 0, 0));
    uint32_t left = volume & 0xFFFF, right = volume >> 16;
    return (uint16_t)(left > right ? left : right);
}

void SetPlayerVolume(uint16_t volume) {
    uint32_t both = volume | ((uint32_t)volume << 16);
    waveOutSetVolume((HWAVEOUT)0, both);
    SendMessageA(volumeBar, TBM_SETPOS, TRUE, PositionFromVolume(both));
}
