/*
 * Writes UTF-8 text to a standard stream in the form its receiver needs. StandardOut records
 * whether the handle is a console; Write and WriteAsIs then convert to UTF-16 for a console or
 * send bytes through WriteBytes. Until errOut and stdOut are assigned, their null handles make
 * both functions drop the text.
 */
#include "ConsoleOut.h"

#include "WideText.h"

const char Program[] = "LumerinConvert";

OutStream errOut, stdOut;

OutStream StandardOut(DWORD which) {
    OutStream out;
    out.handle = GetStdHandle(which);
    DWORD mode = 0;
    // GetConsoleMode succeeds for a console handle alone, which tells it from a pipe or a file.
    out.console = out.handle && out.handle != INVALID_HANDLE_VALUE && GetConsoleMode(out.handle, &mode);
    return out;
}

static void WriteBytes(const OutStream& out, const std::string& bytes) {
    DWORD written = 0;
    // A pipe may take fewer bytes than offered, so the rest is offered again. A write of 0 bytes
    // ends the loop, which would otherwise never advance.
    for (size_t done = 0; done < bytes.size(); done += written)
        if (!WriteFile(out.handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                       nullptr) ||
            written == 0)
            return;
}

// True means that the stream is a console, even when the write failed, so the caller does not send
// the text a second time as bytes.
static bool ShownOnConsole(const OutStream& out, const std::string& text) {
    if (!out.console) return false;
    const std::wstring wide = WideFromUtf8(text);
    DWORD written = 0;
    WriteConsoleW(out.handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return true;
}

void Write(const OutStream& out, const std::string& text) {
    if (!out.handle || out.handle == INVALID_HANDLE_VALUE || text.empty()) return;
    if (ShownOnConsole(out, text)) return;
    std::string bytes;
    bytes.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    WriteBytes(out, bytes);
}

void WriteAsIs(const OutStream& out, const std::string& bytes) {
    if (!out.handle || out.handle == INVALID_HANDLE_VALUE || bytes.empty()) return;
    if (ShownOnConsole(out, bytes)) return;
    WriteBytes(out, bytes);
}

void Report(const std::string& name, const std::string& reason) {
    Write(errOut, std::string(Program) + ": " + name + ": " + reason + "\n");
}

std::string SystemReason(DWORD error) {
    WCHAR text[512] = L"";
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                             text, 512, nullptr);
    // Strips the ending from the back: "Access is denied.\r\n" becomes "Access is denied", ready
    // to stand inside a longer message.
    while (n > 0 &&
           (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L'.' || text[n - 1] == L' '))
        text[--n] = 0;
    // Wine has no text of its own for this one.
    if (n == 0 && error == ERROR_FILE_TOO_LARGE) return "the drive takes no larger file (FAT32 ends files at 4 GiB)";
    if (n == 0) return "system error " + std::to_string(error);
    return Utf8FromWide(text);
}
