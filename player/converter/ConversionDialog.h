// Dialog 106, "bik -> avi".
#pragma once

#include <windows.h>

INT_PTR CALLBACK ConversionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
