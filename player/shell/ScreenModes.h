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
// Sizes the window so that its client area shows the open movie at its own size (or as large as
// fits the screen, in the movie's shape) and centres it; for the window's current style.
void MoveWindowToMovie(HWND window);
