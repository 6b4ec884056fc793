// State the player's windows share, all on the UI thread.
#pragma once

#include <windows.h>
#include <stdint.h>

struct UiActivity {
    uint32_t lastActivityTime = 0; // timeGetTime of the last user activity
    bool cursorShown = true;
    bool appActive = false;
    bool modalUiOpen = false;
    bool panelVisible = false;
    uint32_t lastMouseX = 0;
    uint32_t lastMouseY = 0;
    bool paused = false; // written only by SetPaused
};

extern UiActivity uiActivity;

// Marks user activity and shows a cursor the player had hidden.
void NoteActivity();

extern HINSTANCE appInstance;
extern HWND mainWindow;
extern HWND panelWindow; // dialog 129, null when its creation failed
extern HWND aboutWindow; // dialog 103, null when its creation failed
extern RECT panelInitialRect;
