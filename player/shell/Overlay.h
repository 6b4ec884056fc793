// A short text over the picture (the time after a seek, the volume, the movie's facts), shown by
// the presenter over every frame until its time is up.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <string>

const UINT_PTR OverlayTimer = 1; // the main window's timer that ends the text

void ShowOverlay(HWND window, const std::string& text, uint32_t ms);
void OnOverlayTimer(HWND window);
