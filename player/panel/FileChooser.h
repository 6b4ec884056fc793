// File choosers and the opening of a movie into the main window.
#pragma once

#include <windows.h>
#include <string>

class FileChooser {
public:
    bool ChooseOpen(HWND owner, const char* filter);
    bool ChooseSave(HWND owner, const char* filter, const char* defaultExtension);
    std::string ChosenPath() const { return path; }

private:
    std::string path;
};

// Double-NUL-terminated filter lists.
extern const char bikFilter[];
extern const char aviFilter[];

extern char CurrentMovieName[512];

void SetCurrentMovieName(const char* path);
void OpenMovieIntoWindow(const char* path, HWND window);
void ChooseAndOpenMovie();
