// The floating control panel (dialog 129) and the two operations the main window calls on it.
#pragma once

#include <windows.h>

INT_PTR CALLBACK ControlPanelProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The only way to pause or resume playback.
void SetPaused(bool paused);
// Moves the panel under the main window and shows it when that window is on screen.
void PlacePanel(HWND mainWindow);

extern HWND playButton;    // control 1004; null when the bitmaps failed to load
extern HBITMAP pauseBitmap; // bitmap 134, two vertical bars
