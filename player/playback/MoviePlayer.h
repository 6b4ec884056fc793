// The one movie shown in the player window.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <vector>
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
    // The number (from 1) of the frame on screen; 0 before the first.
    uint32_t ShownFrame() const { return shownFrame; }
    // Shows the next frame at once, due or not (paused too), and moves on past it.
    void ShowNow();
    // The decoded pixels of the frame on screen as packed rows (blue, green, red, top row first),
    // read back from the back surface; false without a frame or for a layout other than 24 or
    // 32 bits a pixel.
    bool CopyShownFrame(std::vector<uint8_t>& bgr) const;
    // The format of the movie's sound track (frequency, bits, channels); false, and the format
    // left alone, without a movie or without a track.
    bool SoundFormat(BinkTrackRecord& format) const;
    // Shows a cleared frame in the window once (the window must be on screen for it to count).
    void WarmUp();

  private:
    void ShowNextFrame();

    HBINK movie = nullptr;
    HWND window = nullptr;
    uint32_t surfaceType = 0;
    uint32_t shownFrame = 0;
};

extern MoviePlayer moviePlayer;
// The main window as recorded by MoviePlayer::InitSound.
extern HWND PlayerWindow;
