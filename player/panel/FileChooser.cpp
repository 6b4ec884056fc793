// Filter texts are Windows-1251: this file is compiled with the CP1251 execution character set.
#include "panel/FileChooser.h"

#include <commdlg.h>
#include <shlwapi.h>
#include <string.h>

#include "panel/ControlPanel.h"
#include "panel/FileNames.h"
#include "playback/MoviePlayer.h"
#include "shell/ScreenModes.h"
#include "shell/ShellLogic.h"
#include "shell/UiState.h"

const char bikFilter[] = "Bik файлы\0*.bik\0Все файлы\0*.*\0";
const char aviFilter[] = "Avi файлы\0*.avi\0Все файлы\0*.*\0";

char CurrentMovieName[512];

static FileChooser movieChooser;

static bool Choose(std::string& path, HWND owner, const char* filter, const char* defaultExtension,
                   DWORD flags, BOOL(WINAPI* chooser)(LPOPENFILENAMEA), const char* initialPath = nullptr) {
    path.clear();
    char file[512];
    file[0] = 0;
    // The chooser opens in the initial path's folder with its name filled in.
    std::string folder, name;
    if (initialPath) SplitFolder(initialPath, folder, name);
    if (name.size() < sizeof file - 1) memcpy(file, name.c_str(), name.size() + 1);
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    dialog.hwndOwner = owner;
    dialog.hInstance = appInstance;
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = file;
    dialog.nMaxFile = sizeof file - 1;
    dialog.lpstrDefExt = defaultExtension;
    dialog.Flags = flags;
    if (!folder.empty()) dialog.lpstrInitialDir = folder.c_str();
    if (!chooser(&dialog)) return false;
    file[sizeof file - 1] = 0;
    path = file;
    return true;
}

bool FileChooser::ChooseOpen(HWND owner, const char* filter) {
    return Choose(path, owner, filter, nullptr,
                  OFN_LONGNAMES | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, GetOpenFileNameA);
}

bool FileChooser::ChooseSave(HWND owner, const char* filter, const char* defaultExtension,
                             const char* initialPath) {
    return Choose(path, owner, filter, defaultExtension,
                  OFN_LONGNAMES | OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT, GetSaveFileNameA,
                  initialPath);
}

// A path that does not fit is not recorded at all: a cut-short one could name another file.
void SetCurrentMovieName(const char* path) {
    size_t length = strlen(path);
    if (length >= sizeof CurrentMovieName) length = 0;
    memcpy(CurrentMovieName, path, length);
    CurrentMovieName[length] = 0;
}

static std::string openFailureText;
// The movie asked for last, opened or not: the folder the next and previous movie come from.
static std::string lastAskedFor;

static bool FileExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CommandLineMovie(std::string& name) {
    return MovieNameFromCommandLine(GetCommandLineA(), name, FileExists);
}

void OpenMovieIntoWindow(const char* path, HWND window) {
    lastAskedFor = path;
    if (!moviePlayer.Open(path)) {
        CurrentMovieName[0] = 0;
        // Told once the message loop runs again: a drop's source waits for the drop to return.
        if (!moviePlayer.Movie()) {
            openFailureText =
                OpenFailureText(FileExists(path) ? OpenFailure::NotAMovie : OpenFailure::NoSuchFile, path);
            PostMessageA(window, OpenFailedMessage, 0, 0);
        }
        InvalidateRect(window, nullptr, FALSE);
        return;
    }
    SetCurrentMovieName(path);
    // A whole-screen (popup) window stays where it is.
    if (GetWindowLongA(window, GWL_STYLE) >= 0) MoveWindowToMovie(window);
    // The new movie plays: the button shows the playing image and the next Space pauses.
    SetPaused(false);
}

void ChooseAndOpenMovie() {
    uiActivity.modalUiOpen = true;
    if (movieChooser.ChooseOpen(PlayerWindow, bikFilter))
        OpenMovieIntoWindow(movieChooser.ChosenPath().c_str(), PlayerWindow);
    uiActivity.modalUiOpen = false;
}

void ShowOpenFailure(HWND window) {
    if (openFailureText.empty()) return;
    std::string text;
    text.swap(openFailureText);
    bool wasModal = uiActivity.modalUiOpen;
    uiActivity.modalUiOpen = true;
    NoteActivity();
    MessageBoxA(window, text.c_str(), "", MB_ICONERROR);
    uiActivity.modalUiOpen = wasModal;
    NoteActivity();
}

static std::wstring Wide(const std::string& text) {
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide((size_t)length, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
    wide.resize((size_t)length - 1);
    return wide;
}

static bool IsMovieName(const char* name) {
    size_t length = strlen(name);
    return length > 4 && lstrcmpiA(name + length - 4, ".bik") == 0;
}

void OpenNeighbourMovie(HWND window, int direction) {
    if (lastAskedFor.empty()) return;
    size_t slash = lastAskedFor.find_last_of("\\/");
    std::string folder = slash == std::string::npos ? std::string() : lastAskedFor.substr(0, slash + 1);
    std::wstring own = Wide(lastAskedFor.substr(folder.size()));
    // The nearest name after (or before) the movie's own in Explorer's order.
    std::string best;
    std::wstring bestWide;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*.bik").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsMovieName(found.cFileName)) continue;
        std::wstring name = Wide(found.cFileName);
        int order = StrCmpLogicalW(name.c_str(), own.c_str());
        if (direction > 0 ? order <= 0 : order >= 0) continue;
        if (!best.empty() && (direction > 0 ? StrCmpLogicalW(name.c_str(), bestWide.c_str()) >= 0
                                            : StrCmpLogicalW(name.c_str(), bestWide.c_str()) <= 0))
            continue;
        best = found.cFileName;
        bestWide = name;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    if (!best.empty()) OpenMovieIntoWindow((folder + best).c_str(), window);
}
