// File choosers and the opening of a movie into the main window.
#pragma once

#include <windows.h>
#include <string>

class FileChooser {
  public:
    bool ChooseOpen(HWND owner, const char* filter);
    // initialPath: the folder the chooser opens in and the name it shows (none: the system's).
    bool ChooseSave(HWND owner, const char* filter, const char* defaultExtension,
                    const char* initialPath = nullptr);
    std::string ChosenPath() const { return path; }

  private:
    std::string path;
};

// Double-NUL-terminated filter lists.
extern const char bikFilter[];
extern const char aviFilter[];

extern char CurrentMovieName[512];

void SetCurrentMovieName(const char* path);
// A movie that cannot be opened is told in a message box, naming the file and the cause, once the
// window gets OpenFailedMessage (posted by the failed open) and calls ShowOpenFailure.
void OpenMovieIntoWindow(const char* path, HWND window);
void ChooseAndOpenMovie();
const UINT OpenFailedMessage = WM_APP + 1;
void ShowOpenFailure(HWND window);
// Opens the next (direction 1) or previous (-1) .bik of the folder of the movie asked for last,
// in the order Explorer sorts names; nothing past the first or the last.
void OpenNeighbourMovie(HWND window, int direction);
// The movie named on this process's command line (a file that exists is preferred, see
// MovieNameFromCommandLine).
bool CommandLineMovie(std::string& name);
