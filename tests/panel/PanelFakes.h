// Recording stand-ins for what the panel calls outside itself: the movie player, the Bink pause
// call, the wave-out volume, the open flow and the conversion dialog.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <vector>
#include "BinkApi.h"

struct PanelFakes {
    BinkMovieRecord movie = {};
    std::vector<std::pair<HBINK, int32_t>> pauses;
    std::vector<uint32_t> gotos;
    std::vector<uint32_t> volumesSet;
    uint32_t volume = 0xFFFFFFFF;
    bool volumeReadable = true;
    int getVolumeCalls = 0;
    // What the open flow and the conversion dialog saw while they ran.
    int chooserRuns = 0;
    bool panelEnabledInChooser = true;
    int conversionRuns = 0;
    bool panelEnabledInConversion = true;
    bool modalInConversion = false;
    HWND conversionOwner = nullptr;
};

extern PanelFakes fakes;

// Opens a fake movie of frameCount frames with nextFrame to be shown next.
void OpenFakeMovie(uint32_t frameCount, uint32_t nextFrame);
void CloseFakeMovie();
