#include "shell/PlayerShell.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    LoadStringA(instance, 103, titleText, sizeof titleText);
    LoadStringA(instance, 109, classNameText, sizeof classNameText);
    RegisterPlayerClass(instance);
    if (!InitPlayerWindow(instance, showCommand)) return 0;
    HACCEL acceleratorTable = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(109));
    return RunMessageLoop(acceleratorTable);
}
