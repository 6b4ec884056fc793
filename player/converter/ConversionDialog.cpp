// Dialog 106: placeholder until the converter lands; it only closes.
#include "converter/ConversionDialog.h"

INT_PTR CALLBACK ConversionDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_CLOSE) EndDialog(dialog, 0);
    return FALSE;
}
