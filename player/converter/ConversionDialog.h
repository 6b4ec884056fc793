// Dialog 106, "bik -> avi".
#pragma once

#include <windows.h>
#include <vfw.h>

INT_PTR CALLBACK ConversionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Shows the compressor chooser and fills options from the choice; false when the user cancelled
// or the chosen compressor cannot be queried.
bool ChooseVideoCompressor(HWND owner, AVICOMPRESSOPTIONS* options);
