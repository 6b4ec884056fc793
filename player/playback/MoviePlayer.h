// The one movie shown in the player window.
#pragma once

#include <windows.h>
#include <stdint.h>
#include "BinkApi.h"

class MoviePlayer {
  public:
    bool InitSound(HWND window);
    bool Open(const char* path);
    void Close();
    // -1: no movie open; 1: the next frame is not due yet; 0: a frame was decoded and shown.
    int Pump();
    uint32_t Width() const;
    uint32_t Height() const;
    uint32_t FrameCount() const;
    HBINK Movie() const { return movie; }
    void Goto(uint32_t frame);
    // Shows a cleared frame in the window once (the window must be on screen for it to count).
    void WarmUp();

  private:
    void ShowNextFrame();

    HBINK movie = nullptr;
    HWND window = nullptr;
    uint32_t surfaceType = 0;
};

extern MoviePlayer moviePlayer;
// The main window as recorded by MoviePlayer::InitSound.
extern HWND PlayerWindow;
