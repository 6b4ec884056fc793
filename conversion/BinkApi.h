// The calls of the Bink library (binkw32.dll) that Lumerin uses, with the leading words of its
// movie and track records. Every call is __stdcall and exported as _Name@N.
#pragma once

#include <stdint.h>

struct BinkMovieRecord {
    uint32_t width;
    uint32_t height;
    uint32_t frameCount;
    uint32_t currentFrame; // number of the frame to be shown next, from 1
    uint32_t notRead;
    uint32_t frameRate;
    uint32_t frameRateDiv;
};

struct BinkTrackRecord {
    uint32_t frequency;
    uint32_t bits;
    uint32_t channels;
    uint32_t maxSize; // the most bytes of one frame's audio
};

typedef BinkMovieRecord* HBINK;
typedef BinkTrackRecord* HBINKTRACK;
// What BinkOpenWaveOut returns: the sound system's opener, handed back to BinkSetSoundSystem.
typedef void* BinkSoundOpener;

// Open flags.
const uint32_t BINK_NO_READ_THREAD = 0x08000000; // no background reading thread
const uint32_t BINK_NO_SKIP = 0x00080000;        // never skip frames
const uint32_t BINK_SND_TRACK = 0x00004000;      // sound tracks as set by BinkSetSoundTrack

// Surface type: three bytes a pixel, blue, green, red.
const uint32_t BINK_SURFACE24 = 1;

#ifdef __cplusplus
extern "C" {
#endif

// Declared without dllimport so that tests can link a recording fake in place of the import library.
#if defined(_WIN32)
#define BINKAPI __stdcall
#else
#define BINKAPI
#endif

HBINK BINKAPI BinkOpen(const char* path, uint32_t flags);
void BINKAPI BinkClose(HBINK movie);
int32_t BINKAPI BinkDoFrame(HBINK movie);
void BINKAPI BinkNextFrame(HBINK movie);
int32_t BINKAPI BinkWait(HBINK movie);
int32_t BINKAPI BinkCopyToBuffer(HBINK movie, void* dest, int32_t pitch, uint32_t height, uint32_t x,
                                 uint32_t y, uint32_t surfaceType);
int32_t BINKAPI BinkPause(HBINK movie, int32_t pause);
void BINKAPI BinkGoto(HBINK movie, uint32_t frame, int32_t flags);
int32_t BINKAPI BinkDDSurfaceType(void* directDrawSurface7);
int32_t BINKAPI BinkSetSoundSystem(BinkSoundOpener opener, uint32_t param);
BinkSoundOpener BINKAPI BinkOpenWaveOut(uint32_t param);
void BINKAPI BinkSetSoundTrack(uint32_t trackCount, uint32_t* trackIds);
HBINKTRACK BINKAPI BinkOpenTrack(HBINK movie, uint32_t trackIndex);
uint32_t BINKAPI BinkGetTrackData(HBINKTRACK track, void* dest);
void BINKAPI BinkCloseTrack(HBINKTRACK track);

#ifdef __cplusplus
}
#endif
