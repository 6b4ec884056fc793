// probehook.dll: loaded into another program's UI thread by the probe's "menu" command, because
// Wine does not let one process read another process's menus. The hook reads the popup menu
// that its thread has open and hands the items back through a named shared block.
#include <windows.h>
#include <stdio.h>
#include <string.h>

// Each call of the exported hook polls a named event. While that is unset, it maps the shared
// block, has DumpMenu write its report there and then sets the event. DumpMenu gets the menu
// handle from the thread's own menu window and adds key=value lines through Append. Event and
// block must exist beforehand, since the hook only opens them.
static const UINT kMenuGetHandle = 0x01E1; // MN_GETHMENU
static const DWORD kBlockSize = 8192;

// A text that does not fit is dropped whole: with 8000 bytes used, 190 more go in but 191 do not.
// The block must already hold a terminated string, so DumpMenu clears its first byte.
static void Append(char* block, const char* text) {
    size_t used = strlen(block);
    size_t length = strlen(text);
    if (used + length < kBlockSize - 1) memcpy(block + used, text, length + 1);
}

static HWND FindOwnMenuWindow() {
    HWND window = nullptr;
    while ((window = FindWindowExA(nullptr, window, "#32768", nullptr)) != nullptr) {
        if (IsWindowVisible(window) && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId())
            return window;
    }
    return nullptr;
}

static void DumpMenu(char* block) {
    block[0] = 0;
    char line[512];
    HWND window = FindOwnMenuWindow();
    HMENU menu = window ? (HMENU)SendMessageA(window, kMenuGetHandle, 0, 0) : nullptr;
    // -1 stands for no menu or a failed count; the loop is then skipped, but the items line still
    // reports it.
    int count = menu ? GetMenuItemCount(menu) : -1;
    snprintf(line, sizeof line, "items=%d\n", count);
    Append(block, line);
    for (int i = 0; i < count; i++) {
        char label[256] = "";
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_TYPE | MIIM_DATA | MIIM_STATE;
        info.dwTypeData = label;
        info.cch = sizeof label;
        if (!GetMenuItemInfoA(menu, i, TRUE, &info)) {
            snprintf(line, sizeof line, "item%d=unreadable\n", i);
            Append(block, line);
            continue;
        }
        RECT r = {};
        GetMenuItemRect(nullptr, menu, i, &r);
        snprintf(line, sizeof line,
                 "item%d.id=%u\nitem%d.type=0x%X\nitem%d.state=0x%X\nitem%d.data=%lu\n"
                 "item%d.length=%u\nitem%d.rect=%ld,%ld,%ld,%ld\nitem%d.hex=",
                 i, info.wID, i, info.fType, i, info.fState, i, (unsigned long)info.dwItemData, i, info.cch,
                 i, r.left, r.top, r.right, r.bottom, i);
        Append(block, line);
        // Hex keeps tabs and line breaks in a label from breaking the line format: A, tab, B
        // becomes 410942.
        for (UINT k = 0; k < info.cch && k < sizeof label; k++) {
            snprintf(line, sizeof line, "%02X", (unsigned char)label[k]);
            Append(block, line);
        }
        Append(block, "\n");
    }
}

extern "C" __declspec(dllexport) LRESULT CALLBACK ProbeMessageHook(int code, WPARAM wParam, LPARAM lParam) {
    HANDLE done = OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, "LqProbeMenuDone");
    if (done) {
        if (WaitForSingleObject(done, 0) == WAIT_TIMEOUT) {
            HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, "LqProbeMenuBlock");
            char* block = mapping ? (char*)MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kBlockSize) : nullptr;
            if (block) {
                DumpMenu(block);
                UnmapViewOfFile(block);
                // Set last, so that a waiter wakes to the complete text. If mapping failed, the
                // event stays unset and a later hook call tries again.
                SetEvent(done);
            }
            if (mapping) CloseHandle(mapping);
        }
        CloseHandle(done);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
