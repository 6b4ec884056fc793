/*
 * Answers the main window's messages: MainWindowProc sorts them and small helpers act on the movie
 * player, the panel, the popup menu and the presenter. A key goes through ActionForKey, then
 * through the frame or volume arithmetic to the player, and its outcome is usually shown by
 * ShowOverlay as a timed text. The helpers share uiActivity: input handlers note activity and set
 * the modal and active flags, and a timer reads them to show or hide the cursor. The screen mode
 * is not kept here but read from the popup menu's item.
 */
#include <windows.h>
#include <mmsystem.h>

#include "panel/ControlPanel.h"
#include "panel/FileChooser.h"
#include "playback/MoviePlayer.h"
#include "playback/VideoPresenter.h"
#include "shell/FrameSaver.h"
#include "shell/Overlay.h"
#include "shell/PlayerKeys.h"
#include "shell/PlayerShell.h"
#include "shell/PopupMenu.h"
#include "shell/ScreenModes.h"
#include "shell/ShellLogic.h"
#include "shell/UiState.h"

namespace {

// Only a changed position counts as activity; client and screen coordinates share the fields.
void NoteMousePosition(LPARAM lParam) {
    // The words are taken unsigned, so a negative screen coordinate becomes a large number. That
    // does no harm, as the values are only compared for equality.
    uint32_t x = LOWORD(lParam);
    uint32_t y = HIWORD(lParam);
    if (x != uiActivity.lastMouseX || y != uiActivity.lastMouseY) NoteActivity();
    uiActivity.lastMouseX = x;
    uiActivity.lastMouseY = y;
}

void OnTimer() {
    // ShowCursor moves a display counter and is no plain switch: two hides would need two shows.
    // So cursorShown changes together with each call, and a step that asks for the state already
    // reached does nothing.
    CursorStep step = CursorRule(timeGetTime(), uiActivity.lastActivityTime, uiActivity.cursorShown,
                                 uiActivity.modalUiOpen, uiActivity.appActive);
    if (step == CursorStep::Show && !uiActivity.cursorShown) {
        ShowCursor(TRUE);
        uiActivity.cursorShown = true;
    } else if (step == CursorStep::Hide && uiActivity.cursorShown) {
        ShowCursor(FALSE);
        uiActivity.cursorShown = false;
    }
}

void OnActivate(WPARAM wParam) {
    if (LOWORD(wParam) == WA_INACTIVE) {
        // The activity is noted for the sake of a hidden cursor: once the idle time is over,
        // CursorRule leaves it hidden even in an inactive application, and only recent activity or
        // a modal dialog brings it back.
        NoteActivity();
        uiActivity.appActive = false;
    } else {
        uiActivity.appActive = true;
    }
}

// The movie's last frame is put back with its bars; a window without a movie is black.
void OnPaint(HWND window) {
    PAINTSTRUCT paint;
    // BeginPaint and EndPaint run even when the presenter draws the picture, because they mark the
    // window as painted. Without them the system would send WM_PAINT again and again.
    HDC dc = BeginPaint(window, &paint);
    bool picture = moviePlayer.Movie() && VideoPresenter::Instance().primarySurface;
    if (!picture) FillRect(dc, &paint.rcPaint, (HBRUSH)GetStockObject(BLACK_BRUSH));
    EndPaint(window, &paint);
    if (picture) VideoPresenter::Instance().Present();
}

// Esc (27) and Space are taken here as characters. ActionForKey gives None for both, so their
// WM_KEYDOWN only notes the activity.
void OnChar(WPARAM character) {
    if (character == 27)
        PostQuitMessage(0);
    else if (character == ' ')
        SetPaused(!uiActivity.paused);
}

// A seek shows the sought frame at once, playing or paused, with the time over it.
void SeekTo(HWND window, uint32_t frame) {
    // Needs an open movie; the callers check for one first. The frame number for the text is read
    // after ShowNow, so the time belongs to the frame that is now shown.
    moviePlayer.Goto(frame);
    moviePlayer.ShowNow();
    HBINK movie = moviePlayer.Movie();
    ShowOverlay(
        window,
        PositionText(moviePlayer.ShownFrame(), movie->frameCount, movie->frameRate, movie->frameRateDiv),
        PositionShownMs);
}

void ShowFacts(HWND window) {
    HBINK movie = moviePlayer.Movie();
    if (!movie) return;
    MovieFacts facts;
    // Ends up just after the last separator: "C:\films\intro.bik" gives "intro.bik", and a name
    // without a separator is kept whole.
    const char* name = CurrentMovieName;
    for (const char* c = CurrentMovieName; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':') name = c + 1;
    facts.fileName = name;
    facts.width = movie->width;
    facts.height = movie->height;
    facts.frameRate = movie->frameRate;
    facts.frameRateDiv = movie->frameRateDiv;
    facts.shownFrame = moviePlayer.ShownFrame();
    facts.frameCount = movie->frameCount;
    // Zeroed first, so that a rate SoundFormat does not fill in stays 0, which SoundText words as
    // no sound.
    BinkTrackRecord sound = {};
    moviePlayer.SoundFormat(sound);
    facts.soundRate = sound.frequency;
    facts.soundBits = sound.bits;
    facts.soundChannels = sound.channels;
    ShowOverlay(window, FactsText(facts), FactsShownMs);
}

bool muted = false;
// Means something only while muted is true.
uint16_t volumeBeforeMute = 0;

// A step ends the mute and starts from the current volume, not from volumeBeforeMute: from 0, one
// step up gives 4095.
void StepVolume(HWND window, int direction) {
    muted = false;
    SetPlayerVolume(VolumeStep(PlayerVolume(), direction));
    ShowOverlay(window, VolumeText(PlayerVolume()), PositionShownMs);
}

void SwitchMute(HWND window) {
    if (muted) {
        SetPlayerVolume(volumeBeforeMute);
    } else {
        // Must be read before the volume is set to 0, or the next press would have nothing to
        // restore.
        volumeBeforeMute = PlayerVolume();
        SetPlayerVolume(0);
    }
    muted = !muted;
    ShowOverlay(window, VolumeText(PlayerVolume()), PositionShownMs);
}

void SwitchScreenMode(HWND window);

void OnKeyDown(HWND window, WPARAM key) {
    NoteActivity();
    HBINK movie = moviePlayer.Movie();
    KeyAction action = ActionForKey((uint32_t)key);
    switch (action) {
    case KeyAction::SeekBack:
    case KeyAction::SeekForward:
        if (movie)
            SeekTo(window, SeekTarget(moviePlayer.ShownFrame(), movie->frameCount, movie->frameRate,
                                      movie->frameRateDiv,
                                      action == KeyAction::SeekBack ? -SeekStepSeconds : SeekStepSeconds));
        break;
    case KeyAction::First:
        if (movie) SeekTo(window, 1);
        break;
    case KeyAction::StepBack:
    case KeyAction::StepForward:
        if (movie) {
            // Paused before the seek, so that playback does not run on past the frame stepped to.
            SetPaused(true);
            SeekTo(window, StepTarget(moviePlayer.ShownFrame(), movie->frameCount,
                                      action == KeyAction::StepBack ? -1 : 1));
        }
        break;
    case KeyAction::VolumeUp:
        StepVolume(window, 1);
        break;
    case KeyAction::VolumeDown:
        StepVolume(window, -1);
        break;
    case KeyAction::Mute:
        SwitchMute(window);
        break;
    case KeyAction::NextMovie:
        OpenNeighbourMovie(window, 1);
        break;
    case KeyAction::PreviousMovie:
        OpenNeighbourMovie(window, -1);
        break;
    case KeyAction::SwitchScreen:
        SwitchScreenMode(window);
        break;
    case KeyAction::Facts:
        ShowFacts(window);
        break;
    case KeyAction::SaveFrame:
        if (moviePlayer.Movie()) ShowOverlay(window, SaveShownFrame(), SavedShownMs);
        break;
    case KeyAction::None:
        break;
    }
}

void OnLeftButton(HWND window) {
    // Only hiding clears panelVisible here; showing the panel is left to PlacePanel.
    if (uiActivity.panelVisible) {
        ShowWindow(panelWindow, SW_HIDE);
        uiActivity.panelVisible = false;
    } else {
        PlacePanel(window);
    }
    NoteActivity();
}

void SwitchScreenMode(HWND window) {
    // The menu item is the record of the mode, and both functions update it, so the next call
    // takes the other branch. A ScreenMode of 0, no such item, goes to LeaveWholeScreen.
    if (popupMenu.ScreenMode() == 2)
        EnterWholeScreen(window);
    else
        LeaveWholeScreen(window);
    NoteActivity();
}

// The menu is modal: playback pauses while it is open and resumes after, whatever it was before.
void OnRightButton(LPARAM lParam) {
    SetPaused(true);
    NoteActivity();
    // Set before ShowAt, which returns only when the menu has closed. Timer messages still arrive
    // meanwhile, and with the flag set OnTimer brings back a hidden cursor and does not hide a
    // visible one.
    uiActivity.modalUiOpen = true;
    popupMenu.ShowAt(LOWORD(lParam), HIWORD(lParam));
    SetPaused(false);
    uiActivity.modalUiOpen = false;
    NoteActivity();
}

// Returns at once with the box still open. modalUiOpen stays true until AboutDialogProc hides the
// box and clears it.
void ShowAboutBox() {
    uiActivity.modalUiOpen = true;
    NoteActivity();
    ShowWindow(aboutWindow, SW_SHOWNORMAL);
}

void RunMenuAction(HWND window, MenuAction action) {
    switch (action) {
    case MenuAction::OpenMovie:
        NoteActivity();
        // A disabled window gets no mouse or keyboard input, so the panel cannot be used while
        // ChooseAndOpenMovie runs.
        EnableWindow(panelWindow, FALSE);
        ChooseAndOpenMovie();
        EnableWindow(panelWindow, TRUE);
        NoteActivity();
        break;
    case MenuAction::WholeScreen:
        EnterWholeScreen(window);
        NoteActivity();
        break;
    case MenuAction::NormalScreen:
        LeaveWholeScreen(window);
        NoteActivity();
        break;
    case MenuAction::OriginalSize:
        FitWindowToMovie(window);
        NoteActivity();
        break;
    case MenuAction::About:
        ShowAboutBox();
        break;
    case MenuAction::None:
        break;
    }
}

LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam);
    // The menu's ids are tried first, then the two accelerator ids. An id that ActionFor turns
    // into None changes nothing here.
    RunMenuAction(window, PopupMenu::ActionFor(id));
    if (id == AboutCommand) {
        ShowAboutBox();
        return 0;
    }
    if (id == SwitchScreenCommand) {
        SwitchScreenMode(window);
        return 0;
    }
    return DefWindowProcA(window, WM_COMMAND, wParam, lParam);
}

} // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // Timer 0 drives the cursor rule twice a second, so the cursor may hide up to about half a
        // second after its idle time. Its id must differ from OverlayTimer.
        SetTimer(window, 0, 500, nullptr);
        NoteActivity();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_MOVE:
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
        // Keeps the panel placed by the window. DefWindowProcA would answer WM_WINDOWPOSCHANGED by
        // sending WM_MOVE and WM_SIZE; as it is not called, one change is not handled several
        // times.
        PlacePanel(window);
        NoteActivity();
        return 0;
    case WM_ACTIVATE:
        OnActivate(wParam);
        return 0;
    case WM_PAINT:
        OnPaint(window);
        return 0;
    case WM_ERASEBKGND:
        // WM_PAINT covers the whole client area: erasing first would flash the class's brush.
        return 1;
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
        NoteMousePosition(lParam);
        // The default handling must still run, since it does the dragging, sizing and caption
        // buttons.
        DefWindowProcA(window, message, wParam, lParam);
        return 0;
    case WM_MOUSEMOVE:
        NoteMousePosition(lParam);
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(window, wParam);
        return 0;
    case WM_CHAR:
        OnChar(wParam);
        return 0;
    case WM_LBUTTONDOWN:
        OnLeftButton(window);
        return 0;
    case WM_LBUTTONDBLCLK:
        // The first click of a double click has already come as WM_LBUTTONDOWN, so the panel is
        // switched once as well.
        SwitchScreenMode(window);
        return 0;
    case WM_RBUTTONDOWN:
        OnRightButton(lParam);
        return 0;
    case WM_TIMER:
        if (wParam == OverlayTimer)
            OnOverlayTimer(window);
        else
            OnTimer();
        return 0;
    case WM_COMMAND:
        return OnCommand(window, wParam, lParam);
    case OpenFailedMessage:
        ShowOpenFailure(window);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
