/*
 * Hands a text to the presenter and starts the window timer that later takes it away, repainting
 * at once both times so that a paused picture changes too.
 */
#include "shell/Overlay.h"

#include "playback/MoviePlayer.h"
#include "playback/VideoPresenter.h"

// Puts the last frame back, with the text when there is one.
static void Repaint(HWND window) {
    VideoPresenter& presenter = VideoPresenter::Instance();
    if (moviePlayer.Movie() && presenter.primarySurface)
        presenter.Present();
    else
        InvalidateRect(window, nullptr, FALSE);
}

void ShowOverlay(HWND window, const std::string& text, uint32_t ms) {
    VideoPresenter::Instance().SetOverlay(text);
    // Setting a timer that already runs restarts it, so a new text gets its full time.
    SetTimer(window, OverlayTimer, ms, nullptr);
    Repaint(window);
}

void OnOverlayTimer(HWND window) {
    KillTimer(window, OverlayTimer);
    VideoPresenter::Instance().SetOverlay(std::string());
    Repaint(window);
}
