// Arithmetic and rules of the player shell that need no window: the loop's idle sleeps, window
// placement for a movie, the command-line movie name and the cursor rule's decision.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

// Milliseconds the message loop sleeps after a shown frame: half the frames-per-second value
// (numerator / divisor * 0.5, truncated). A zero divisor sleeps 0; a rate claiming thousands of
// frames per second is held at LongestFrameSleep so a damaged file cannot stall the loop.
const uint32_t LongestFrameSleep = 1000;
uint32_t SleepAfterFrame(uint32_t frameRate, uint32_t frameRateDiv);

// What the message loop does after a pump when no message waited. pumpResult: -1 no movie,
// 1 frame not due, 0 frame shown. A shown frame and no movie sleep; a frame not yet due waits for
// the next message or a short deadline, so a message is handled at once, a due frame is at most
// FrameWaitMs late and no core is kept busy polling. While paused only a message can resume.
enum class IdleKind { Sleep, WaitForMessage };
struct IdleStep {
    IdleKind kind;
    uint32_t ms;
    bool fineTimer; // a movie plays: the system timer must tick every millisecond
};
const uint32_t NoMovieSleep = 30;
const uint32_t FrameWaitMs = 1;
const uint32_t PausedWaitMs = 250;
IdleStep IdleStepFor(int pumpResult, uint32_t frameRate, uint32_t frameRateDiv, bool paused);

// A window's outer position and size.
struct Placement {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// How far a window reaches past its client area on each side (AdjustWindowRectEx of an empty
// client rectangle, with the signs turned so that each margin is how much is added), and the
// least outer size the system lets a window of that style have (SM_CXMIN, SM_CYMIN).
struct WindowFrame {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t leastWidth;
    int32_t leastHeight;
};

// The window that shows a movie at its own size: a client area of exactly the movie's size with
// the frame around it, centred on the screen. When that window would not fit the screen, the
// client area is the largest one of the movie's shape that fits, so the picture is made smaller
// but never squashed. A window narrower than the system allows is widened to its least size (the
// picture is then stretched over the wider client area). A centred position left of or above the
// screen becomes 0.
Placement MovieWindowPlacement(int32_t screenWidth, int32_t screenHeight, uint32_t movieWidth,
                               uint32_t movieHeight, const WindowFrame& frame);

// The arguments of a command line as CommandLineToArgvW splits them: the program name runs to its
// closing quote, or to the first blank when it is not quoted, and is taken without escapes; the
// other arguments are separated by blanks outside quotes, where 2n backslashes before a quote
// give n and open or close quotes, 2n+1 give n and a literal quote, and a third quote in a row
// gives a literal quote. Works on the bytes as they are, so a name in a single-byte code page
// (Windows-1251) comes through unchanged.
std::vector<std::string> SplitCommandLine(const char* commandLine);

// The movie name on the command line: the text between the third and the fourth double quote,
// copied as it is; when the line has fewer than three quotes, the first argument after the
// program (SplitCommandLine). Returns false (no name) when neither gives one. With fileExists
// given, a first argument that names no file gives way to the whole rest of the line after the
// program (blanks at its ends left out) when that has no quote and names a file, so that
// Lumerin.exe C:\Some Game\intro.bik opens the movie a user typed without quotes.
bool MovieNameFromCommandLine(const char* commandLine, std::string& name,
                              bool (*fileExists)(const std::string& path) = nullptr);

// The message shown when a movie cannot be opened: the cause, then the file's name on a line of
// its own, as Windows-1251 bytes.
enum class OpenFailure { NoSuchFile, NotAMovie };
std::string OpenFailureText(OpenFailure cause, const std::string& path);

// One WM_TIMER tick of the cursor auto-hide rule.
enum class CursorStep { Keep, Show, Hide };
const uint32_t CursorIdleMs = 800;
CursorStep CursorRule(uint32_t now, uint32_t lastActivityTime, bool cursorShown, bool modalUiOpen,
                      bool appActive);

// The drop effect answered to a drag over the player's windows: files are taken as a copy (never
// a move, which would have the source delete the movie), or a link when that is all the source
// offers; nothing while a modal piece of the player's UI is open or when no file is dragged.
const uint32_t DropNone = 0, DropCopy = 1, DropMove = 2, DropLink = 4;
uint32_t DropEffectFor(uint32_t fileCount, bool modalUiOpen, uint32_t allowedEffects);
