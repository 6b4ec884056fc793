/*
 * Answers the player's movie calls from one process-wide record and logs each call there as text.
 * A test sets the answers in Fake() first, runs the player, then reads the log directly or through
 * CountCalls. BinkOpen hands out heap copies of nextMovie and BinkClose frees them, with
 * openMovies keeping the balance. ResetFake restores the defaults between tests.
 */
#include "FakeBink.h"

#include <string.h>

FakeBink& Fake() {
    // Never destroyed: the player's exit handler may still close a movie after the tests.
    static FakeBink* fake = new FakeBink;
    return *fake;
}

void ResetFake() {
    FakeBink& f = Fake();
    // The open count survives the reset because movies opened earlier are still closed later;
    // starting again from 0 would take it below zero.
    int open = f.openMovies;
    f = FakeBink();
    f.openMovies = open;
}

// The name must be followed by a space or the line's end, so "BinkOpen" counts "BinkOpen 0" but
// not "BinkOpenTrack 0".
int CountCalls(const std::string& name) {
    int n = 0;
    for (const std::string& line : Fake().calls)
        if (line.compare(0, name.size(), name) == 0 &&
            (line.size() == name.size() || line[name.size()] == ' '))
            ++n;
    return n;
}

static void Log(const std::string& line) {
    Fake().calls.push_back(line);
}

extern "C" {

HBINK BINKAPI BinkOpen(const char* path, uint32_t flags) {
    FakeBink& f = Fake();
    f.lastOpenPath = path;
    Log("BinkOpen " + std::to_string(flags));
    // A failed open has already been logged, so attempts can be counted, but it leaves openMovies
    // alone.
    if (f.openFails) return nullptr;
    ++f.openMovies;
    f.lastOpened = new BinkMovieRecord(f.nextMovie);
    return f.lastOpened;
}

void BINKAPI BinkClose(HBINK movie) {
    Log("BinkClose");
    --Fake().openMovies;
    delete movie;
}

int32_t BINKAPI BinkDoFrame(HBINK) {
    Log("BinkDoFrame");
    return 0;
}

void BINKAPI BinkNextFrame(HBINK movie) {
    Log("BinkNextFrame");
    ++movie->currentFrame;
}

int32_t BINKAPI BinkWait(HBINK) {
    Log("BinkWait");
    FakeBink& f = Fake();
    // onWait is asked on each call, so a test can change the answer as the player loops.
    return f.onWait ? f.onWait() : f.waitResult;
}

int32_t BINKAPI BinkCopyToBuffer(HBINK movie, void* dest, int32_t pitch, uint32_t height, uint32_t x,
                                 uint32_t y, uint32_t surfaceType) {
    Log("BinkCopyToBuffer " + std::to_string(pitch) + " " + std::to_string(height) + " " + std::to_string(x) +
        " " + std::to_string(y) + " " + std::to_string(surfaceType));
    // Writing stops at the smaller of buffer and movie: a pitch of 128 bytes takes 32 pixels a row
    // even if the movie is 64 wide.
    for (uint32_t row = 0; row < height && row < movie->height; ++row) {
        uint32_t* pixels = (uint32_t*)((char*)dest + (size_t)row * pitch);
        for (uint32_t col = 0; col < movie->width && col * 4 < (uint32_t)pitch; ++col)
            pixels[col] = Fake().fillPixel;
    }
    return 0;
}

int32_t BINKAPI BinkPause(HBINK, int32_t pause) {
    Log("BinkPause " + std::to_string(pause));
    return pause;
}

void BINKAPI BinkGoto(HBINK, uint32_t frame, int32_t flags) {
    Log("BinkGoto " + std::to_string(frame) + " " + std::to_string(flags));
}

int32_t BINKAPI BinkDDSurfaceType(void* surface) {
    Log(surface ? "BinkDDSurfaceType" : "BinkDDSurfaceType null");
    return Fake().surfaceType;
}

BinkSoundOpener BINKAPI BinkOpenWaveOut(uint32_t) {
    Log("BinkOpenWaveOut");
    return nullptr;
}

int32_t BINKAPI BinkSetSoundSystem(BinkSoundOpener opener, uint32_t param) {
    Log(std::string("BinkSetSoundSystem ") +
        (opener == (BinkSoundOpener)&BinkOpenWaveOut ? "waveout " : "other ") + std::to_string(param));
    return Fake().soundSystemResult;
}

void BINKAPI BinkSetSoundTrack(uint32_t trackCount, uint32_t*) {
    Log("BinkSetSoundTrack " + std::to_string(trackCount));
}

HBINKTRACK BINKAPI BinkOpenTrack(HBINK, uint32_t trackIndex) {
    Log("BinkOpenTrack " + std::to_string(trackIndex));
    return trackIndex == 0 ? Fake().track : nullptr;
}

uint32_t BINKAPI BinkGetTrackData(HBINKTRACK, void*) {
    Log("BinkGetTrackData");
    return 0;
}

void BINKAPI BinkCloseTrack(HBINKTRACK) {
    Log("BinkCloseTrack");
}

} // extern "C"
