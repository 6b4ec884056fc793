// Labels are Windows-1251: this file is compiled with the CP1251 execution character set.
#include "shell/PopupMenu.h"

#include <string.h>

PopupMenu popupMenu;

namespace {

struct MenuItem {
    UINT command;
    const char* label;
    ULONG_PTR data;
};

// Listed in menu order. Build inserts exactly four, so its loop bound must change with this table;
// the second entry matches normalForm because the window starts in normal mode.
const MenuItem builtItems[] = {
    {200, "Открыть файл", 0},
    {201, "Весь экран\tAlt+ENTER", 0},
    {204, "Оригинальный размер", 0},
    {203, "О программе\tAlt+?", 0},
};
const MenuItem normalForm = {201, "Весь экран\tAlt+ENTER", 0};
// Each form names the mode it leads to, not the current one: this one shows during whole screen,
// and ScreenMode reads its data of 1.
const MenuItem wholeForm = {202, "Нормальный экран\tAlt+ENTER", 1};

const UINT itemMask = MIIM_ID | MIIM_TYPE | MIIM_DATA;

MENUITEMINFOA ItemInfo(const MenuItem& item) {
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = itemMask;
    info.fType = MFT_STRING;
    info.wID = item.command;
    info.dwItemData = item.data;
    // The structure wants a writable pointer, but inserting or setting an item only reads the text
    // and copies it.
    info.dwTypeData = const_cast<char*>(item.label);
    info.cch = (UINT)strlen(item.label);
    return info;
}

} // namespace

bool PopupMenu::Build(HWND ownerWindow) {
    owner = ownerWindow;
    menu = CreatePopupMenu();
    if (!menu) return false;
    for (UINT position = 0; position < 4; ++position) {
        MENUITEMINFOA info = ItemInfo(builtItems[position]);
        if (!InsertMenuItemA(menu, position, TRUE, &info)) return false;
    }
    return true;
}

bool PopupMenu::ShowAt(int x, int y) {
    POINT point = {x, y};
    if (!ClientToScreen(owner, &point)) return false;
    // Without TPM_RETURNCMD the choice is posted to the owner as WM_COMMAND, where ActionFor
    // decodes it; the result here does not tell what was chosen.
    return TrackPopupMenuEx(menu, 0, point.x, point.y, owner, nullptr) != 0;
}

MenuAction PopupMenu::ActionFor(int id) {
    switch (id) {
    case 200:
        return MenuAction::OpenMovie;
    case 201:
        return MenuAction::WholeScreen;
    case 202:
        return MenuAction::NormalScreen;
    case 203:
        return MenuAction::About;
    case 204:
        return MenuAction::OriginalSize;
    default:
        return MenuAction::None;
    }
}

bool PopupMenu::FindScreenModeItem(UINT& command, ULONG_PTR& data) const {
    static const UINT candidates[] = {201, 202};
    // SetScreenModeItem changes the id along with the text, so either id may be the present one.
    // When neither is found the outputs stay unset.
    for (UINT candidate : candidates) {
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = itemMask;
        if (GetMenuItemInfoA(menu, candidate, FALSE, &info)) {
            command = candidate;
            data = info.dwItemData;
            return true;
        }
    }
    return false;
}

int PopupMenu::ScreenMode() const {
    UINT command;
    ULONG_PTR data;
    if (!FindScreenModeItem(command, data)) return 0;
    return data ? 3 : 2;
}

bool PopupMenu::SetScreenModeItem(ScreenForm form) {
    UINT command;
    ULONG_PTR data;
    if (!FindScreenModeItem(command, data)) return false;
    bool whole = form == ScreenForm::WholeScreen;
    if ((data != 0) == whole) return true;
    MENUITEMINFOA info = ItemInfo(whole ? wholeForm : normalForm);
    // The old id finds the item and info replaces it: for whole screen, 201 with data 0 becomes
    // 202 with data 1.
    return SetMenuItemInfoA(menu, command, FALSE, &info) != 0;
}
