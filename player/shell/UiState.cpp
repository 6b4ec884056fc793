#include "shell/UiState.h"

#include <mmsystem.h>

UiActivity uiActivity;

HINSTANCE appInstance = nullptr;
HWND mainWindow = nullptr;
HWND panelWindow = nullptr;
HWND aboutWindow = nullptr;
RECT panelInitialRect = {0, 0, 0, 0};

void NoteActivity() {
    uiActivity.lastActivityTime = timeGetTime();
    // ShowCursor only ever moves the system's counter by one step away from its start value.
    if (!uiActivity.cursorShown) {
        ShowCursor(TRUE);
        uiActivity.cursorShown = true;
    }
}
