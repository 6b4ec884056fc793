#include "shell/ShellLogic.h"

uint32_t SleepAfterFrame(uint32_t frameRate, uint32_t frameRateDiv) {
    if (frameRateDiv == 0) return 0;
    double ms = (double)frameRate / (double)frameRateDiv * 0.5;
    if (ms >= LongestFrameSleep) return LongestFrameSleep;
    return (uint32_t)ms;
}

IdleStep IdleStepFor(int pumpResult, uint32_t frameRate, uint32_t frameRateDiv, bool paused) {
    bool playing = pumpResult >= 0 && !paused;
    if (pumpResult < 0) return {IdleKind::Sleep, NoMovieSleep, playing};
    if (pumpResult == 0) return {IdleKind::Sleep, SleepAfterFrame(frameRate, frameRateDiv), playing};
    return {IdleKind::WaitForMessage, paused ? PausedWaitMs : FrameWaitMs, playing};
}

static int32_t CentredOrigin(int32_t screen, uint32_t movie) {
    double origin = screen * 0.5 - movie * 0.5;
    return origin < 0 ? 0 : (int32_t)origin;
}

Placement CentredPlacement(int32_t screenWidth, int32_t screenHeight, uint32_t movieWidth,
                           uint32_t movieHeight) {
    Placement p;
    p.x = CentredOrigin(screenWidth, movieWidth);
    p.y = CentredOrigin(screenHeight, movieHeight);
    int32_t w = (int32_t)movieWidth;
    int32_t h = (int32_t)movieHeight;
    p.width = w < screenWidth ? w : screenWidth;
    p.height = h < screenHeight ? h : screenHeight;
    return p;
}

bool MovieNameFromCommandLine(const char* commandLine, std::string& name) {
    name.clear();
    if (!commandLine || !*commandLine) return false;
    unsigned quotes = 0;
    for (const char* c = commandLine; *c; ++c) {
        if (*c == '"')
            ++quotes;
        else if (quotes == 3)
            name += *c;
    }
    return quotes > 2;
}

CursorStep CursorRule(uint32_t now, uint32_t lastActivityTime, bool cursorShown, bool modalUiOpen,
                      bool appActive) {
    if (lastActivityTime >= now - CursorIdleMs) return cursorShown ? CursorStep::Keep : CursorStep::Show;
    if (cursorShown) return (modalUiOpen || !appActive) ? CursorStep::Keep : CursorStep::Hide;
    return modalUiOpen ? CursorStep::Show : CursorStep::Keep;
}

uint32_t DropEffectFor(uint32_t fileCount, bool modalUiOpen, uint32_t allowedEffects) {
    if (fileCount == 0 || modalUiOpen) return DropNone;
    if (allowedEffects & DropCopy) return DropCopy;
    if (allowedEffects & DropLink) return DropLink;
    return DropNone;
}
