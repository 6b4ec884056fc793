/*
 * Turns a Moment into text for three outputs: a line rewritten in place on a console, plain lines
 * on the error stream, and blocks in the progress file. ShowMoment takes each new figure and
 * decides from the times kept in Progress which outputs are due. OpenProgressFile must come before
 * the blocks, and CloseProgressFile repeats the last one with its end flag set. Nothing here
 * locks, so callers must not use one Progress from two threads at once.
 */
#include "Progress.h"

#include <windows.h>
#include "ConvertLogic.h"
#include "WideText.h"

Console OpenConsole() {
    Console console;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (errOut.console) {
        // A buffer 120 columns wide gives 119; when the size cannot be read, 79 is used.
        console.inPlace = true;
        // A line as wide as the buffer would wrap once the cursor passes its end.
        console.width =
            GetConsoleScreenBufferInfo(errOut.handle, &info) && info.dwSize.X > 1 ? info.dwSize.X - 1 : 79;
    }
    return console;
}

// Spaces cover the tail of a longer line before it: 35 characters after 40 get five spaces. The
// length is counted in wide characters, since UTF-8 bytes would overcount anything beyond ASCII.
void ShowInPlace(Console& console, const std::string& line) {
    const size_t length = WideFromUtf8(line).size();
    std::string padded = line;
    if (length < console.shownLength) padded.append(console.shownLength - length, ' ');
    Write(errOut, "\r" + padded);
    console.shownLength = length;
}

void ClearInPlace(Console& console) {
    if (console.shownLength == 0) return;
    // The second return leaves the cursor at the line's start, where the next output begins.
    Write(errOut, "\r" + std::string(console.shownLength, ' ') + "\r");
    console.shownLength = 0;
}

double Seconds() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

int32_t Percent(const Moment& m) {
    // A total of 0, as in a fresh Moment, never reaches ProgressPercent.
    return m.total ? ProgressPercent(m.done, m.total) : 0;
}

void WriteBlock(Progress& progress, const Moment& moment, double now) {
    if (!progress.fileOpened) return;
    Write(progress.file, ProgressBlock(moment.source, moment.done, moment.total, Percent(moment),
                                       moment.framesPerSecond, moment.outBytes, false));
    // CloseProgressFile repeats this moment, and the new time restarts ShowMoment's one-second
    // wait.
    progress.last = moment;
    progress.blockWritten = now;
}

// quiet silences the lines but not the progress file. After a console line at 10.0 s, calls at
// 10.1 and 10.2 show nothing and one at 10.3 does.
void ShowMoment(Progress& progress, const Moment& moment, double now, bool quiet) {
    if (!quiet && progress.console.inPlace && now - progress.lineShown >= 0.25) {
        ShowInPlace(progress.console, ProgressLine(moment.source, Percent(moment), moment.done, moment.total,
                                                   moment.framesPerSecond, progress.console.width));
        progress.lineShown = now;
    } else if (!quiet && progress.lines && now - progress.lineShown >= 1.0) {
        Write(errOut, ProgressLine(moment.source, Percent(moment), moment.done, moment.total,
                                   moment.framesPerSecond, 0) +
                          "\n");
        progress.lineShown = now;
    }
    if (now - progress.blockWritten >= 1.0) WriteBlock(progress, moment, now);
}

bool OpenProgressFile(Progress& progress, const std::string& name) {
    // No name is a success with fileOpened left false, which turns WriteBlock and
    // CloseProgressFile into no-ops.
    if (name.empty()) return true;
    if (name == "-") {
        // The output stream is only borrowed: ownsFile stays false, so CloseProgressFile leaves it
        // open.
        progress.file = stdOut;
    } else {
        // Sharing for reading lets another program follow the file while it grows.
        HANDLE file = CreateFileW(WideFromUtf8(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            Report(name, "cannot write the progress file: " + SystemReason(GetLastError()));
            return false;
        }
        progress.file.handle = file;
        progress.ownsFile = true;
    }
    progress.fileOpened = true;
    return true;
}

// fileOpened is not reset, so this must be the last call for a Progress.
void CloseProgressFile(Progress& progress) {
    if (!progress.fileOpened) return;
    const Moment& m = progress.last;
    Write(progress.file,
          ProgressBlock(m.source, m.done, m.total, Percent(m), m.framesPerSecond, m.outBytes, true));
    if (progress.ownsFile) CloseHandle(progress.file.handle);
}

// Both functions refer to progress.console itself, so progress must outlive the returned display.
// They share its shownLength, which tells the next call how much to cover.
BatchDisplay BatchDisplayOf(Progress& progress, bool quiet) {
    BatchDisplay display;
    Console& console = progress.console;
    if (!console.inPlace || quiet) return display;
    display.width = console.width;
    display.show = [&console](const std::string& line) { ShowInPlace(console, line); };
    display.clear = [&console] { ClearInPlace(console); };
    return display;
}
