// The floating control panel (dialog 129) and the two operations the main window calls on it.
#pragma once

#include <windows.h>
#include <stdint.h>

INT_PTR CALLBACK ControlPanelProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The only way to pause or resume playback.
void SetPaused(bool paused);
// Moves the panel under the main window and shows it when that window is on screen.
void PlacePanel(HWND mainWindow);

// The wave-out volume (the louder channel) and setting both channels; the volume bar follows.
uint16_t PlayerVolume();
void SetPlayerVolume(uint16_t volume);

extern HWND playButton;     // control 1004; null when the bitmaps failed to load
extern HBITMAP pauseBitmap; // bitmap 134, two vertical bars
