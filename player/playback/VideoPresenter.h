// The DirectDraw 7 objects that put decoded frames on the screen: a primary surface clipped to the
// player window and one offscreen back surface of the movie's size, stretched over the largest
// rectangle of its own shape in the client area, with black bars beside it.
#pragma once

#include <windows.h>
#include <ddraw.h>
#include <stdint.h>
#include <string>

class VideoPresenter {
  public:
    static VideoPresenter& Instance();

    bool Create(int width, int height, HWND window);
    void Release();
    void Present();
    void RestoreSurfaces();
    // Shows a cleared frame once, so that the first frames of a movie meet warm surfaces.
    void WarmUp();

    // Read directly by the movie player: it tests, types and locks the back surface.
    IDirectDraw7* directDraw = nullptr;
    IDirectDrawSurface7* primarySurface = nullptr;
    IDirectDrawSurface7* backSurface = nullptr;
    IDirectDrawClipper* clipper = nullptr;
    HWND window = nullptr;
    uint32_t width = 0; // the back surface's, the movie's size
    uint32_t height = 0;
    // A text over every presented frame, in the client area's top left corner on a black band, at
    // 1:1 size; empty for none. Drawn into a surface of its own, which goes with the others.
    void SetOverlay(const std::string& text);
    IDirectDrawSurface7* overlaySurface = nullptr;

  private:
    void PresentOverlay(const RECT& client, POINT origin);
    std::string overlayText;
    bool overlayDrawn = false; // the surface holds overlayText
    SIZE overlaySize = {0, 0};
    VideoPresenter() = default;
    VideoPresenter(const VideoPresenter&) = delete;
    VideoPresenter& operator=(const VideoPresenter&) = delete;
};
