// The context menu. Its second item is also the record of the window's screen mode.
#pragma once

#include <windows.h>

enum class MenuAction {
    None = 0,
    OpenMovie = 1,
    WholeScreen = 2,
    NormalScreen = 3,
    OriginalSize = 4,
    About = 5
};

// The two forms of the screen-mode item.
enum class ScreenForm { NormalWindow, WholeScreen };

class PopupMenu {
  public:
    bool Build(HWND owner);
    // x, y in the owner's client coordinates; returns when the menu has closed.
    bool ShowAt(int x, int y);
    static MenuAction ActionFor(int id);
    // 2 normal window, 3 whole screen, 0 when there is no screen-mode item.
    int ScreenMode() const;
    bool SetScreenModeItem(ScreenForm form);
    HMENU Menu() const { return menu; }

  private:
    bool FindScreenModeItem(UINT& command, ULONG_PTR& data) const;

    HWND owner = nullptr;
    HMENU menu = nullptr;
};

extern PopupMenu popupMenu;
