// Dialog 106, "bik -> avi".
#pragma once

#include <windows.h>
#include <vfw.h>

INT_PTR CALLBACK ConversionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

struct ConversionJob;
// The dialog's conversion thread: after a source that cannot be opened it waits, testing the
// stop flag every 50 ms, until the next Start or a Stop ends it.
void ConvertForDialog(ConversionJob& job);

// Shows the compressor chooser and fills options from the choice; false when the user cancelled
// or the chosen compressor cannot be queried.
bool ChooseVideoCompressor(HWND owner, AVICOMPRESSOPTIONS* options);
