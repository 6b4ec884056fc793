#include "playback/MoviePlayer.h"

#include <stdlib.h>

#include "playback/VideoPresenter.h"

MoviePlayer moviePlayer;
HWND PlayerWindow = nullptr;

// The movie is closed when the process ends; the presenter is left to the system.
static void CloseMovieAtExit() {
    moviePlayer.Close();
}
static const int closeAtExitRegistered = atexit(CloseMovieAtExit);

bool MoviePlayer::InitSound(HWND playerWindow) {
    PlayerWindow = playerWindow;
    window = playerWindow;
    // The library is handed its wave-out opener itself, not a value returned by it.
    return BinkSetSoundSystem((BinkSoundOpener)&BinkOpenWaveOut, 0) != 0;
}

bool MoviePlayer::Open(const char* path) {
    Close();
    movie = BinkOpen(path, BINK_NO_READ_THREAD);
    shownFrame = 0;
    if (!movie) return false;
    VideoPresenter& presenter = VideoPresenter::Instance();
    presenter.Release();
    if (!presenter.Create((int)movie->width, (int)movie->height, window)) return false;
    surfaceType = (uint32_t)BinkDDSurfaceType(presenter.backSurface);
    // The library's clock starts at the first wait, so this costs the first frame nothing.
    presenter.WarmUp();
    return true;
}

void MoviePlayer::WarmUp() {
    if (movie) VideoPresenter::Instance().WarmUp();
}

void MoviePlayer::Close() {
    if (!movie) return;
    BinkClose(movie);
    movie = nullptr;
    surfaceType = 0;
}

int MoviePlayer::Pump() {
    if (!movie) return -1;
    if (BinkWait(movie)) return 1;
    ShowNextFrame();
    return 0;
}

// A frame that cannot be put on the back surface is not advanced: it is decoded again next time.
void MoviePlayer::ShowNextFrame() {
    BinkDoFrame(movie);
    DDSURFACEDESC2 locked = {};
    locked.dwSize = sizeof locked;
    VideoPresenter& presenter = VideoPresenter::Instance();
    IDirectDrawSurface7* back = presenter.backSurface;
    if (!back) return;
    if (back->IsLost() != DD_OK) presenter.RestoreSurfaces();
    if (FAILED(back->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr))) return;
    BinkCopyToBuffer(movie, locked.lpSurface, locked.lPitch, locked.dwHeight, 0, 0, surfaceType);
    back->Unlock(nullptr);
    presenter.Present();
    shownFrame = movie->currentFrame;
    BinkNextFrame(movie);
}

void MoviePlayer::ShowNow() {
    if (movie) ShowNextFrame();
}

uint32_t MoviePlayer::Width() const {
    return movie ? movie->width : 0;
}
uint32_t MoviePlayer::Height() const {
    return movie ? movie->height : 0;
}
uint32_t MoviePlayer::FrameCount() const {
    return movie ? movie->frameCount : 0;
}

void MoviePlayer::Goto(uint32_t frame) {
    if (movie) BinkGoto(movie, frame, 0);
}

// The track is opened only to read its record: the library's own sound output plays it.
bool MoviePlayer::SoundFormat(BinkTrackRecord& format) const {
    if (!movie) return false;
    HBINKTRACK track = BinkOpenTrack(movie, 0);
    if (!track) return false;
    format = *track;
    BinkCloseTrack(track);
    return true;
}

bool MoviePlayer::CopyShownFrame(std::vector<uint8_t>& bgr) const {
    IDirectDrawSurface7* back = VideoPresenter::Instance().backSurface;
    if (!movie || !shownFrame || !back) return false;
    DDSURFACEDESC2 locked = {};
    locked.dwSize = sizeof locked;
    if (FAILED(back->Lock(nullptr, &locked, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return false;
    uint32_t bits = locked.ddpfPixelFormat.dwRGBBitCount;
    uint32_t width = movie->width, height = movie->height;
    bool known = (bits == 24 || bits == 32) && locked.dwWidth >= width && locked.dwHeight >= height;
    if (known) {
        bgr.resize((size_t)width * height * 3);
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* row = (const uint8_t*)locked.lpSurface + (size_t)y * locked.lPitch;
            uint8_t* out = &bgr[(size_t)y * width * 3];
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* pixel = row + (size_t)x * (bits / 8);
                out[x * 3] = pixel[0];
                out[x * 3 + 1] = pixel[1];
                out[x * 3 + 2] = pixel[2];
            }
        }
    }
    back->Unlock(nullptr);
    return known;
}
