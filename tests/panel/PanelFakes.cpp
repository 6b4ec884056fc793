/*
 * Supplies the globals and functions the panel code links against and notes in fakes what was
 * asked of them. The player's movie points at fakes.movie, so a test can change the frame there
 * and the next reader sees it. OpenFakeMovie fills that record before calling Open, which ignores
 * the file name.
 */
#include "PanelFakes.h"
#include <mmsystem.h>
#include "panel/FileChooser.h"
#include "converter/ConversionDialog.h"
#include "playback/MoviePlayer.h"
#include "shell/UiState.h"

PanelFakes fakes;

UiActivity uiActivity;
HINSTANCE appInstance = nullptr;
HWND mainWindow = nullptr;
HWND panelWindow = nullptr;
HWND aboutWindow = nullptr;
RECT panelInitialRect = {};
HWND PlayerWindow = nullptr;
MoviePlayer moviePlayer;

bool MoviePlayer::Open(const char*) {
    movie = &fakes.movie;
    return true;
}

void MoviePlayer::Close() { movie = nullptr; }

uint32_t MoviePlayer::FrameCount() const { return movie ? movie->frameCount : 0; }

// Notes the request even with no movie or a frame past the end. Otherwise currentFrame becomes the
// frame plus one, so Goto(0) leaves it at 1.
void MoviePlayer::Goto(uint32_t frame) {
    fakes.gotos.push_back(frame);
    if (movie && frame < movie->frameCount) movie->currentFrame = frame + 1;
}

void OpenFakeMovie(uint32_t frameCount, uint32_t nextFrame) {
    fakes.movie = BinkMovieRecord{};
    fakes.movie.width = 320;
    fakes.movie.height = 240;
    fakes.movie.frameCount = frameCount;
    fakes.movie.currentFrame = nextFrame;
    moviePlayer.Open("fake.bik");
}

void CloseFakeMovie() { moviePlayer.Close(); }

extern "C" int32_t BINKAPI BinkPause(HBINK movie, int32_t pause) {
    fakes.pauses.push_back({movie, pause});
    return pause;
}

extern "C" MMRESULT WINAPI waveOutGetVolume(HWAVEOUT device, LPDWORD volume) {
    ++fakes.getVolumeCalls;
    if (device != (HWAVEOUT)0 || !fakes.volumeReadable) return MMSYSERR_INVALHANDLE;
    *volume = fakes.volume;
    return MMSYSERR_NOERROR;
}

extern "C" MMRESULT WINAPI waveOutSetVolume(HWAVEOUT device, DWORD volume) {
    if (device != (HWAVEOUT)0) return MMSYSERR_INVALHANDLE;
    // Kept apart from fakes.volume, so a volume set here does not change what waveOutGetVolume
    // reports.
    fakes.volumesSet.push_back(volume);
    return MMSYSERR_NOERROR;
}

void ChooseAndOpenMovie() {
    ++fakes.chooserRuns;
    fakes.panelEnabledInChooser = IsWindowEnabled(panelWindow) != FALSE;
}

INT_PTR CALLBACK ConversionDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    ++fakes.conversionRuns;
    fakes.panelEnabledInConversion = IsWindowEnabled(panelWindow) != FALSE;
    fakes.modalInConversion = uiActivity.modalUiOpen;
    fakes.conversionOwner = GetWindow(dialog, GW_OWNER);
    // Ending the dialog during its own initialisation lets the modal call return without any
    // input.
    EndDialog(dialog, 0);
    return TRUE;
}
