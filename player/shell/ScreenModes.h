// The normal window and the whole-screen window, and fitting the window to the movie.
#pragma once

#include <windows.h>

const LONG NormalWindowStyle = (LONG)0x06CF0000; // WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS
const LONG WholeScreenStyle = (LONG)0x86000000;  // WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS

// The window's rectangle before whole screen was entered, and after a fit to the movie.
extern RECT savedWindowRect;

void EnterWholeScreen(HWND window);
void LeaveWholeScreen(HWND window);
void FitWindowToMovie(HWND window);
