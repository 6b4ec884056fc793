#include <windows.h>
#include <mmsystem.h>

#include <string>

#include "panel/ControlPanel.h"
#include "panel/FileChooser.h"
#include "playback/MoviePlayer.h"
#include "shell/DropTarget.h"
#include "shell/PlayerShell.h"
#include "shell/PopupMenu.h"
#include "shell/ScreenModes.h"
#include "shell/ShellLogic.h"
#include "shell/UiState.h"

char titleText[1000];
char classNameText[1000];

void RegisterPlayerClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(107));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    windowClass.lpszClassName = classNameText;
    windowClass.hIconSm = LoadIconA(instance, MAKEINTRESOURCEA(108));
    RegisterClassExA(&windowClass);
}

static void OpenCommandLineMovie(HWND window) {
    std::string name;
    // An empty pair of quotes names nothing: there is no file to tell of.
    if (CommandLineMovie(name) && !name.empty()) OpenMovieIntoWindow(name.c_str(), window);
}

bool InitPlayerWindow(HINSTANCE instance, int showCommand) {
    appInstance = instance;
    HWND window =
        CreateWindowExA(0, classNameText, titleText, NormalWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (!window) return false;
    if (!moviePlayer.InitSound(window)) return false;
    if (!popupMenu.Build(window)) return false;
    uiActivity.modalUiOpen = false;
    panelWindow = CreateDialogParamA(instance, MAKEINTRESOURCEA(129), window, ControlPanelProc, 0);
    aboutWindow = CreateDialogParamA(instance, MAKEINTRESOURCEA(103), window, AboutDialogProc, 0);
    GetWindowRect(panelWindow, &panelInitialRect);
    RegisterMovieDropTargets(window, panelWindow);
    OpenCommandLineMovie(window);
    mainWindow = window;
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    // The movie was opened while the window was hidden; its first frames meet warm surfaces only
    // once a frame has been shown in the window on screen.
    moviePlayer.WarmUp();
    return true;
}

static bool IsPanelActivity(UINT message) {
    switch (message) {
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_CHAR:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        return true;
    default:
        return false;
    }
}

// The millisecond timer is held only while a movie plays: a waiting or paused player leaves the
// system's timer as it found it.
static void HoldFineTimer(bool& held, bool wanted) {
    if (wanted == held) return;
    if (wanted)
        timeBeginPeriod(1);
    else
        timeEndPeriod(1);
    held = wanted;
}

static void WaitIdle(const IdleStep& step) {
    if (step.kind == IdleKind::Sleep)
        Sleep(step.ms);
    else
        // Input already waiting when the wait starts wakes it too, not only input that comes later.
        MsgWaitForMultipleObjectsEx(0, nullptr, step.ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

int RunMessageLoop(HACCEL acceleratorTable) {
    bool fineTimer = false;
    for (;;) {
        MSG message;
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            int pumped = moviePlayer.Pump();
            HBINK movie = moviePlayer.Movie();
            IdleStep step = IdleStepFor(pumped, movie ? movie->frameRate : 0, movie ? movie->frameRateDiv : 0,
                                        uiActivity.paused);
            HoldFineTimer(fineTimer, step.fineTimer);
            WaitIdle(step);
            continue;
        }
        if (panelWindow && IsDialogMessageA(panelWindow, &message)) {
            if (IsPanelActivity(message.message)) NoteActivity();
            // The accelerators keep working while the panel has the keyboard focus.
            TranslateAcceleratorA(mainWindow, acceleratorTable, &message);
            continue;
        }
        if (message.message == WM_QUIT) {
            HoldFineTimer(fineTimer, false);
            return (int)message.wParam;
        }
        if (TranslateAcceleratorA(message.hwnd, acceleratorTable, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
