#include "shell/PlayerShell.h"

#include <commctrl.h>
#include <ole2.h>

#include "shell/DropTarget.h"
#include "shell/UiState.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    LoadStringA(instance, 103, titleText, sizeof titleText);
    LoadStringA(instance, 109, classNameText, sizeof classNameText);
    RegisterPlayerClass(instance);
    // The panel's trackbars and the converter's progress bar come from the common controls; loading
    // them here keeps dialogs 129 and 106 working where the manifest alone does not load the library.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    // Drag and drop needs OLE on this thread, once for the whole run.
    OleInitialize(nullptr);
    int exitCode = 0;
    if (InitPlayerWindow(instance, showCommand)) {
        HACCEL acceleratorTable = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(109));
        exitCode = RunMessageLoop(acceleratorTable);
        RevokeMovieDropTargets(mainWindow, panelWindow);
    }
    OleUninitialize();
    return exitCode;
}
