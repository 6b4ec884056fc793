#include "playback/VideoPresenter.h"

#include <string.h>

#include "playback/PictureFit.h"

// DDBLT_ALPHAEDGEBLEND: the flag value the player has always blitted with (no DDBLT_WAIT).
const DWORD presentBltFlags = 0x10;

VideoPresenter& VideoPresenter::Instance() {
    static VideoPresenter* instance = new VideoPresenter;
    return *instance;
}

bool VideoPresenter::Create(int movieWidth, int movieHeight, HWND targetWindow) {
    window = targetWindow;
    width = movieWidth;
    height = movieHeight;
    if (FAILED(DirectDrawCreateEx(nullptr, (void**)&directDraw, IID_IDirectDraw7, nullptr))) return false;
    directDraw->SetCooperativeLevel(window, DDSCL_NORMAL);

    DDSURFACEDESC2 primary = {};
    primary.dwSize = sizeof primary;
    primary.dwFlags = DDSD_CAPS;
    primary.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (FAILED(directDraw->CreateSurface(&primary, &primarySurface, nullptr))) return false;

    // No pixel format asked for: the back surface takes the display's, which the library writes.
    DDSURFACEDESC2 back = {};
    back.dwSize = sizeof back;
    back.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    back.dwWidth = movieWidth;
    back.dwHeight = movieHeight;
    back.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    if (FAILED(directDraw->CreateSurface(&back, &backSurface, nullptr))) return false;

    if (SUCCEEDED(directDraw->CreateClipper(0, &clipper, nullptr))) {
        clipper->SetHWnd(0, window);
        primarySurface->SetClipper(clipper);
    }

    DDPIXELFORMAT format = {};
    format.dwSize = sizeof format;
    if (FAILED(backSurface->GetPixelFormat(&format))) return false;

    DDSURFACEDESC2 locked = {};
    locked.dwSize = sizeof locked;
    if (FAILED(backSurface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr))) return false;
    backSurface->Unlock(nullptr);
    return true;
}

template <class Interface> static void ReleaseInterface(Interface*& object) {
    if (object) object->Release();
    object = nullptr;
}

void VideoPresenter::Release() {
    ReleaseInterface(overlaySurface);
    overlayDrawn = false;
    ReleaseInterface(clipper);
    ReleaseInterface(backSurface);
    ReleaseInterface(primarySurface);
    ReleaseInterface(directDraw);
}

void VideoPresenter::Present() {
    if (!primarySurface) return;
    if (primarySurface->IsLost() != DD_OK) {
        primarySurface->Restore();
        if (backSurface) backSurface->Restore();
    }
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    RECT client;
    GetClientRect(window, &client);
    PictureRect picture = FitPicture(client.right, client.bottom, width, height);
    RECT target = {picture.left + origin.x, picture.top + origin.y, picture.right + origin.x,
                   picture.bottom + origin.y};
    primarySurface->Blt(&target, backSurface, nullptr, presentBltFlags, nullptr);
    // Where the client area's shape is not the movie's, the rest is black.
    PictureRect bars[2];
    int count = BarsAround(client.right, client.bottom, picture, bars);
    for (int i = 0; i < count; ++i) {
        RECT bar = {bars[i].left + origin.x, bars[i].top + origin.y, bars[i].right + origin.x,
                    bars[i].bottom + origin.y};
        DDBLTFX fill = {};
        fill.dwSize = sizeof fill;
        fill.dwFillColor = 0;
        primarySurface->Blt(&bar, nullptr, nullptr, DDBLT_COLORFILL, &fill);
    }
    PresentOverlay(client, origin);
}

void VideoPresenter::SetOverlay(const std::string& text) {
    if (text == overlayText) return;
    overlayText = text;
    overlayDrawn = false;
}

// The text is put into a surface of its own and blitted like the frame, so that it lands in the
// same order as the frame under it (GDI drawing on the window could be overdrawn by a blit still
// under way).
void VideoPresenter::PresentOverlay(const RECT& client, POINT origin) {
    if (overlayText.empty() || !directDraw) return;
    const int padX = 6, padY = 4;
    if (!overlayDrawn) {
        ReleaseInterface(overlaySurface);
        HDC screen = GetDC(nullptr);
        HDC measure = CreateCompatibleDC(screen);
        HGDIOBJ oldFont = SelectObject(measure, GetStockObject(DEFAULT_GUI_FONT));
        RECT size = {0, 0, 0, 0};
        DrawTextA(measure, overlayText.c_str(), -1, &size, DT_CALCRECT | DT_NOPREFIX);
        SelectObject(measure, oldFont);
        DeleteDC(measure);
        ReleaseDC(nullptr, screen);
        overlaySize.cx = size.right + 2 * padX;
        overlaySize.cy = size.bottom + 2 * padY;
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        desc.dwWidth = (DWORD)overlaySize.cx;
        desc.dwHeight = (DWORD)overlaySize.cy;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        if (FAILED(directDraw->CreateSurface(&desc, &overlaySurface, nullptr))) return;
        HDC dc = nullptr;
        if (FAILED(overlaySurface->GetDC(&dc))) return;
        RECT band = {0, 0, overlaySize.cx, overlaySize.cy};
        FillRect(dc, &band, (HBRUSH)GetStockObject(BLACK_BRUSH));
        oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        RECT text = {padX, padY, overlaySize.cx - padX, overlaySize.cy - padY};
        DrawTextA(dc, overlayText.c_str(), -1, &text, DT_NOPREFIX);
        SelectObject(dc, oldFont);
        overlaySurface->ReleaseDC(dc);
        overlayDrawn = true;
    }
    if (!overlaySurface) return;
    // Cut to the client area: the band never reaches past the window.
    LONG width = overlaySize.cx, height = overlaySize.cy;
    if (width > client.right - 6) width = client.right - 6;
    if (height > client.bottom - 6) height = client.bottom - 6;
    if (width <= 0 || height <= 0) return;
    RECT source = {0, 0, width, height};
    RECT target = {origin.x + 6, origin.y + 6, origin.x + 6 + width, origin.y + 6 + height};
    primarySurface->Blt(&target, overlaySurface, &source, 0, nullptr);
}

void VideoPresenter::RestoreSurfaces() {
    if (primarySurface) primarySurface->Restore();
    if (backSurface) backSurface->Restore();
}

static bool ClearSurface(IDirectDrawSurface7* surface) {
    DDSURFACEDESC2 locked = {};
    locked.dwSize = sizeof locked;
    if (FAILED(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr))) return false;
    if (locked.lPitch > 0) memset(locked.lpSurface, 0, (size_t)locked.lPitch * locked.dwHeight);
    surface->Unlock(nullptr);
    return true;
}

// Under Wine the first blit into a shown window and the first lock after a blit cost a hundred
// milliseconds and more (DirectDraw sets up its drawing there); paid here, before the movie's
// clock starts, they no longer make the first frames late. Two rounds: the second lock after the
// first blit is the slow one.
void VideoPresenter::WarmUp() {
    if (!primarySurface || !backSurface) return;
    for (int round = 0; round < 2; ++round) {
        if (!ClearSurface(backSurface)) return;
        Present();
    }
    ClearSurface(backSurface);
}
