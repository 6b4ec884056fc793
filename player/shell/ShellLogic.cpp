/*
 * Holds the shell's decisions as plain arithmetic on arguments: how long to idle, where the window
 * goes, which movie the command line names, when the cursor shows and which drops are accepted. No
 * function here touches a window or keeps state; the callers gather the values and carry out the
 * answer. The one call out is the fileExists function handed to MovieNameFromCommandLine.
 */
#include "shell/ShellLogic.h"

#include <algorithm>

uint32_t SleepAfterFrame(uint32_t frameRate, uint32_t frameRateDiv) {
    if (frameRateDiv == 0) return 0;
    double ms = (double)frameRate / (double)frameRateDiv * 0.5;
    if (ms >= LongestFrameSleep) return LongestFrameSleep;
    return (uint32_t)ms;
}

// The sign of pumpResult decides. Below 0 there is no movie, and the step never counts as playing;
// 0 sleeps by the frame rate, paused or not; above 0 waits for a message, with a separate time for
// a paused movie.
IdleStep IdleStepFor(int pumpResult, uint32_t frameRate, uint32_t frameRateDiv, bool paused) {
    bool playing = pumpResult >= 0 && !paused;
    if (pumpResult < 0) return {IdleKind::Sleep, NoMovieSleep, playing};
    if (pumpResult == 0) return {IdleKind::Sleep, SleepAfterFrame(frameRate, frameRateDiv), playing};
    return {IdleKind::WaitForMessage, paused ? PausedWaitMs : FrameWaitMs, playing};
}

// A window larger than the screen starts at 0, so its top left corner stays visible.
static int32_t CentredOrigin(int32_t screen, int64_t window) {
    double origin = screen * 0.5 - window * 0.5;
    return origin < 0 ? 0 : (int32_t)origin;
}

Placement MovieWindowPlacement(int32_t screenWidth, int32_t screenHeight, uint32_t movieWidth,
                               uint32_t movieHeight, const WindowFrame& frame) {
    // Example: a screen of 800x600 and a frame taking 8x28 leave room for 792x572. For a 1600x1200
    // movie the height binds, the picture becomes 762x572 and the window 770x600, placed at 15, 0.
    const int64_t frameWidth = (int64_t)frame.left + frame.right;
    const int64_t frameHeight = (int64_t)frame.top + frame.bottom;
    const int64_t roomWidth = std::max<int64_t>(0, screenWidth - frameWidth);
    const int64_t roomHeight = std::max<int64_t>(0, screenHeight - frameHeight);
    int64_t width = movieWidth, height = movieHeight;
    if (width > roomWidth || height > roomHeight) {
        // A side of 0 has no shape to keep and would be a divisor below, so each side is cut on
        // its own.
        if (width == 0 || height == 0) {
            width = std::min(width, roomWidth);
            height = std::min(height, roomHeight);
        } else if (roomWidth * height <= roomHeight * width) {
            // The width binds. The products stay below 2^63: room < 2^31, movie < 2^32. A
            // sliver keeps one pixel of the other side where there is room for it.
            height = std::min(roomHeight, std::max<int64_t>(1, height * roomWidth / width));
            width = roomWidth;
        } else {
            width = std::min(roomWidth, std::max<int64_t>(1, width * roomHeight / height));
            height = roomHeight;
        }
    }
    Placement p;
    // Raised to the least size before centring, so that a tiny movie's window is centred by the
    // size it is given.
    p.width = (int32_t)std::max<int64_t>(width + frameWidth, frame.leastWidth);
    p.height = (int32_t)std::max<int64_t>(height + frameHeight, frame.leastHeight);
    p.x = CentredOrigin(screenWidth, p.width);
    p.y = CentredOrigin(screenHeight, p.height);
    return p;
}

static bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The program name runs to its closing quote, or to the first blank when it is not quoted; s is
// left on the first character after it and the blanks that follow.
static std::string ProgramName(const char*& s) {
    std::string arg;
    if (*s == '"') {
        // A backslash is an ordinary character in the program name, so the next quote always ends
        // it. Without a closing quote the name runs to the end of the line.
        for (++s; *s && *s != '"'; ++s)
            arg += *s;
        if (*s) ++s;
    } else {
        for (; *s && !IsBlank(*s); ++s)
            arg += *s;
    }
    while (IsBlank(*s))
        ++s;
    return arg;
}

std::vector<std::string> SplitCommandLine(const char* s) {
    std::vector<std::string> args;
    if (!s || !*s) return args;
    args.push_back(ProgramName(s));
    std::string arg;
    if (!*s) return args;
    arg.clear();
    unsigned quotes = 0;    // odd: inside quotes
    size_t backslashes = 0; // backslashes just before the current character
    while (*s) {
        // A blank separates arguments only outside quotes. The whole run of blanks is skipped, so
        // blanks at the end add no empty argument.
        if (IsBlank(*s) && quotes == 0) {
            args.push_back(arg);
            arg.clear();
            backslashes = 0;
            while (IsBlank(*s))
                ++s;
            if (!*s) return args;
        } else if (*s == '\\') {
            arg += *s++;
            ++backslashes;
        } else if (*s == '"') {
            // Before a quote, each pair of backslashes becomes one. Three and a quote: one is
            // dropped here, the last turns into the quote, and a backslash and a quote remain.
            arg.resize(arg.size() - backslashes / 2);
            if (backslashes % 2 == 0) {
                ++quotes;
            } else {
                arg.back() = '"'; // the odd backslash becomes the quote
            }
            ++s;
            backslashes = 0;
            // The third quote of a count is a literal one and resets it, so a doubled quote inside
            // quotes adds a quote and closes them. A count left at 2 is an opened and closed pair,
            // hence 0.
            for (; *s == '"'; ++s) {
                if (++quotes == 3) {
                    arg += '"';
                    quotes = 0;
                }
            }
            if (quotes == 2) quotes = 0;
        } else {
            arg += *s++;
            backslashes = 0;
        }
    }
    args.push_back(arg);
    return args;
}

bool MovieNameFromCommandLine(const char* commandLine, std::string& name,
                              bool (*fileExists)(const std::string& path)) {
    name.clear();
    if (!commandLine || !*commandLine) return false;
    unsigned quotes = 0;
    // Takes what stands between the third and fourth quotes: "player.exe" "D:\my film.bik" gives
    // D:\my film.bik. This name is returned without asking fileExists.
    for (const char* c = commandLine; *c; ++c) {
        if (*c == '"')
            ++quotes;
        else if (quotes == 3)
            name += *c;
    }
    if (quotes > 2) return true;
    // Fewer quotes than a quoted program and a quoted movie: the first argument, as the system
    // splits it, so "Lumerin.exe intro.bik" and "Lumerin.exe" intro.bik open intro.bik too.
    std::vector<std::string> args = SplitCommandLine(commandLine);
    if (args.size() < 2) return false;
    name = args[1];
    // Without a fileExists to ask, the first argument is taken as it is.
    if (!fileExists || fileExists(name)) return true;
    const char* rest = commandLine;
    ProgramName(rest);
    std::string whole = rest;
    while (!whole.empty() && IsBlank(whole.back()))
        whole.pop_back();
    // For an unquoted path with blanks: player.exe my film.bik first gives "my", and if there is
    // no such file, "my film.bik" is tried. If neither exists, the first argument stays and the
    // result is still true.
    if (whole != name && whole.find('"') == std::string::npos && fileExists(whole)) name = whole;
    return true;
}

std::string OpenFailureText(OpenFailure cause, const std::string& path) {
    const char* text = cause == OpenFailure::NoSuchFile
                           ? "Файл не найден:"
                           : "Файл не открывается как bik видео (он повреждён или другого формата):";
    return std::string(text) + "\n" + path;
}

CursorStep CursorRule(uint32_t now, uint32_t lastActivityTime, bool cursorShown, bool modalUiOpen,
                      bool appActive) {
    if (lastActivityTime >= now - CursorIdleMs) return cursorShown ? CursorStep::Keep : CursorStep::Show;
    // Past the idle time, a visible cursor hides only in an active application with no modal UI
    // open, and a hidden one returns only for modal UI.
    if (cursorShown) return (modalUiOpen || !appActive) ? CursorStep::Keep : CursorStep::Hide;
    return modalUiOpen ? CursorStep::Show : CursorStep::Keep;
}

uint32_t DropEffectFor(uint32_t fileCount, bool modalUiOpen, uint32_t allowedEffects) {
    if (fileCount == 0 || modalUiOpen) return DropNone;
    // A copy is preferred to a link. A source that allows neither, such as one offering only a
    // move, is refused.
    if (allowedEffects & DropCopy) return DropCopy;
    if (allowedEffects & DropLink) return DropLink;
    return DropNone;
}
