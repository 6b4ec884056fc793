#include "shell/PlayerShell.h"
#include "shell/UiState.h"

// The box is only ever hidden, never ended: the same window is shown again next time.
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        ShowWindow(dialog, SW_HIDE);
        uiActivity.modalUiOpen = false;
        NoteActivity();
        return TRUE;
    }
    return FALSE;
}
