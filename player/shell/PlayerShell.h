// Start-up, the message loop and the procedures of the main window and the About box.
#pragma once

#include <windows.h>

extern char titleText[1000];
extern char classNameText[1000];

void RegisterPlayerClass(HINSTANCE instance);
bool InitPlayerWindow(HINSTANCE instance, int showCommand);
// Runs until WM_QUIT and returns its wParam; pumps the movie whenever no message waits.
int RunMessageLoop(HACCEL acceleratorTable);

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The main window's own command ids (from accelerator table 109).
const int AboutCommand = 104;
const int SwitchScreenCommand = 32771;
