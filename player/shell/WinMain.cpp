#include "shell/PlayerShell.h"

#include <commctrl.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    LoadStringA(instance, 103, titleText, sizeof titleText);
    LoadStringA(instance, 109, classNameText, sizeof classNameText);
    RegisterPlayerClass(instance);
    // The panel's trackbars and the converter's progress bar come from the common controls; loading
    // them here keeps dialogs 129 and 106 working where the manifest alone does not load the library.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    if (!InitPlayerWindow(instance, showCommand)) return 0;
    HACCEL acceleratorTable = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(109));
    return RunMessageLoop(acceleratorTable);
}
