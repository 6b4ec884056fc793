// The player's main window, context menu, screen modes, cursor rule, About box, message loop and
// movie opening, in-process under Wine against the real Win32 API and a recording Bink fake.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>
#include <string.h>

#include <algorithm>

#include "../support/DropFileList.h"
#include "FakeBink.h"
#include "panel/ControlPanel.h"
#include "panel/FileChooser.h"
#include "playback/MoviePlayer.h"
#include "playback/VideoPresenter.h"
#include "shell/DropTarget.h"
#include "shell/PlayerShell.h"
#include "shell/PopupMenu.h"
#include "shell/ScreenModes.h"
#include "shell/ShellLogic.h"
#include "shell/UiState.h"

namespace {

// Runs the player's real window inside the test program, drives it with messages, timers and
// direct calls, and checks rectangles, styles, shared state and the fake library's log.
// PlayerEnvironment creates the window once for the whole program; PlayerWindowTest brings that
// window, the player and the fake back to a known state before each of its tests. Calls that
// block, such as the context menu, a message box or the message loop, are ended by a timer
// callback, another thread or a quit message arranged beforehand. What a callback sees goes into a
// global that the test checks afterwards. Posted messages wait until Flush or the loop runs, so
// the order of posting, flushing and checking matters.
typedef std::vector<std::string> Lines;

// Windows-1251 bytes of the menu labels, written out so the test does not share the program's
// character-set conversion.
const char openLabel[] = "\xCE\xF2\xEA\xF0\xFB\xF2\xFC \xF4\xE0\xE9\xEB";
// In a menu label, the text after the tab is set in a column of its own, where shortcuts stand.
const char wholeLabel[] = "\xC2\xE5\xF1\xFC \xFD\xEA\xF0\xE0\xED\tAlt+ENTER";
const char originalLabel[] = "\xCE\xF0\xE8\xE3\xE8\xED\xE0\xEB\xFC\xED\xFB\xE9 \xF0\xE0\xE7\xEC\xE5\xF0";
const char aboutLabel[] = "\xCE \xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE5\tAlt+?";
const char normalLabel[] = "\xCD\xEE\xF0\xEC\xE0\xEB\xFC\xED\xFB\xE9 \xFD\xEA\xF0\xE0\xED\tAlt+ENTER";

// Handles what is queued for this thread until nothing is left. A WM_QUIT is dropped, so that a
// quit left over from one test cannot end the message loop of a later one.
void Flush() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

RECT WindowRect(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return r;
}

// Writes position and size, so {50, 60, 450, 360} becomes "50,60 400x300". Comparing these texts
// instead of rectangles makes a failed check print both sides readably.
std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) +
           "x" + std::to_string(r.bottom - r.top);
}

RECT ClientRect(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    // GetClientRect answers relative to the client area itself, starting at 0,0. Mapping the
    // rectangle's two corners as two points turns it into screen coordinates, comparable with
    // WindowRect.
    MapWindowPoints(window, nullptr, (POINT*)&r, 2);
    return r;
}

// The size alone, for checks in which the position does not matter.
std::string Size(const RECT& r) {
    return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// The frame the system puts around a client area for the window's current styles.
RECT FrameFor(HWND window) {
    // Growing an empty rectangle yields the frame's widths themselves: left and top come out
    // negative, right and bottom positive. Borders of 4 and a caption of 19 above them give {-4,
    // -23, 4, 4}. The FALSE below stands for a window without a menu bar.
    RECT r = {0, 0, 0, 0};
    AdjustWindowRectEx(&r, GetWindowLongA(window, GWL_STYLE), FALSE, GetWindowLongA(window, GWL_EXSTYLE));
    return r;
}

// Whether the window has the caption and frame of its style: its client area sits inside its
// rectangle by exactly the frame the system works out for that style.
::testing::AssertionResult HasItsFrame(HWND window) {
    RECT outer = WindowRect(window), client = ClientRect(window), frame = FrameFor(window);
    // Distances from the outer edges inwards, all positive. AdjustWindowRectEx gives left and top
    // as negative numbers, hence the changed signs in the comparison.
    RECT inset = {client.left - outer.left, client.top - outer.top, outer.right - client.right,
                  outer.bottom - client.bottom};
    // The last condition demands a frame at all. Without it a frameless style would pass, since
    // its frame of zeros matches a client area that fills the window.
    if (inset.left == -frame.left && inset.top == -frame.top && inset.right == frame.right &&
        inset.bottom == frame.bottom && frame.top < 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "client inset " << inset.left << "," << inset.top << "," << inset.right << "," << inset.bottom
           << ", frame of the style " << -frame.left << "," << -frame.top << "," << frame.right << ","
           << frame.bottom;
}

// The system's cursor display counter, read without moving it.
int CursorCounter() {
    // ShowCursor returns the counter after its change, so one less is the value before it, and the
    // second call takes the step back. From 0 the first call returns 1, the result is 0 and the
    // counter ends at 0 again.
    int counter = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    return counter;
}

// Starts the player once for the whole test program, exactly as WinMain does.
class PlayerEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        HINSTANCE instance = GetModuleHandleA(nullptr);
        // The two texts are loaded into their globals before the class is registered and the
        // window is created, so that both steps find them filled.
        LoadStringA(instance, 103, titleText, sizeof titleText);
        LoadStringA(instance, 109, classNameText, sizeof classNameText);
        RegisterPlayerClass(instance);
        startedUp = InitPlayerWindow(instance, SW_SHOWNORMAL);
        // Kept at once, because each test's SetUp resets the fake and with it the log of the
        // start.
        startUpCalls = Fake().calls;
        Flush();
    }
    // What the start made ends before the process does: the windows, and DirectDraw with
    // Direct3D's command thread behind it. Left to the process's end, Wine stops that thread
    // wherever it is, and the exit that follows can outlast the second Wine's server waits for it
    // before it kills the process, after every case passed.
    void TearDown() override {
        moviePlayer.Close();
        VideoPresenter::Instance().Release();
        // The drop targets are taken off while both windows still exist; after DestroyWindow the
        // handles would name nothing.
        RevokeMovieDropTargets(mainWindow, panelWindow);
        // The panel and the About box are owned by the main window and go with it.
        DestroyWindow(mainWindow);
        Flush();
    }
    // Static, so that tests can read the outcome without the environment object, which Google Test
    // owns and deletes. The fixture asserts on it first, so after a failed start no test goes on
    // to use a missing window.
    static bool startedUp;
    static Lines startUpCalls;
};
bool PlayerEnvironment::startedUp;
Lines PlayerEnvironment::startUpCalls;
::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

class PlayerWindowTest : public ::testing::Test {
  protected:
    // Some tests also call this themselves inside their case loops, so that each case begins from
    // the same window and an empty log. It must therefore work from whatever state a case leaves
    // behind.
    void SetUp() override {
        ASSERT_TRUE(PlayerEnvironment::startedUp);
        moviePlayer.Close();
        // Comes before the move below: leaving whole screen puts the saved rectangle back and
        // would undo a position set earlier.
        if (popupMenu.ScreenMode() != 2) LeaveWholeScreen(mainWindow);
        // Ends a maximized state, so that the window takes the rectangle below as an ordinary one.
        ShowWindow(mainWindow, SW_RESTORE);
        MoveWindow(mainWindow, 50, 60, 400, 300, TRUE);
        ShowWindow(aboutWindow, SW_HIDE);
        uiActivity.modalUiOpen = false;
        SetPaused(false);
        // Queued messages are handled before the reset, so that library calls they cause do not
        // turn up in the new test's log.
        Flush();
        ResetFake();
    }
    void TearDown() override {
        moviePlayer.Close();
        Flush();
    }
    // Opens through the program's own function, so the window, unless it is in whole screen, is
    // also fitted to the movie and centred, the name becomes "fake.bik" and playback starts. A
    // test that needs another rectangle or a paused player has to set it after this call.
    static void OpenFakeMovie(uint32_t width, uint32_t height) {
        Fake().nextMovie.width = width;
        Fake().nextMovie.height = height;
        OpenMovieIntoWindow("fake.bik", mainWindow);
        Flush();
    }
};

TEST_F(PlayerWindowTest, StartUpCreatesTheWindowAndItsCompanions) {
    char text[64];
    GetClassNameA(mainWindow, text, sizeof text);
    EXPECT_STREQ(text, "LUMERIN");
    GetWindowTextA(mainWindow, text, sizeof text);
    EXPECT_STREQ(text, "Lumerin");
    EXPECT_EQ(GetClassLongA(mainWindow, GCL_STYLE), (DWORD)(CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS));
    EXPECT_NE(GetClassLongPtrA(mainWindow, GCLP_HICON), 0);
    EXPECT_NE(GetClassLongPtrA(mainWindow, GCLP_HICONSM), 0);
    // WS_VISIBLE is masked out because showing the window adds it to the style.
    EXPECT_EQ(GetWindowLongA(mainWindow, GWL_STYLE) & ~WS_VISIBLE, NormalWindowStyle);
    EXPECT_EQ(GetMenu(mainWindow), nullptr);
    // InitSound stores this window, so the check shows that the start set up the sound with the
    // main window.
    EXPECT_EQ(PlayerWindow, mainWindow);
    EXPECT_TRUE(aboutWindow != nullptr);
    EXPECT_TRUE(panelWindow != nullptr);
    EXPECT_EQ(GetWindow(aboutWindow, GW_OWNER), mainWindow);
    EXPECT_FALSE(IsWindowVisible(aboutWindow));
    // The test program's own command line names no movie.
    EXPECT_EQ(PlayerEnvironment::startUpCalls, Lines({"BinkSetSoundSystem waveout 0"}));
}

TEST_F(PlayerWindowTest, ResourcesAreInRussianWithTheirExactEntries) {
    HMODULE module = GetModuleHandleA(nullptr);
    const WORD russian = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);
    // String resources are stored in blocks of 16, numbered from 1. String 103 lies in block 103 /
    // 16 + 1 = 7, which holds the ids 96 to 111 and so string 109 as well.
    struct Resource {
        LPCSTR type;
        int id;
    } resources[] = {{RT_GROUP_ICON, 107},      {RT_GROUP_ICON, 108}, {RT_ACCELERATOR, 109}, {RT_DIALOG, 103},
                     {RT_STRING, 103 / 16 + 1}, {RT_VERSION, 1},      {RT_MANIFEST, 1}};
    for (const Resource& r : resources)
        EXPECT_TRUE(FindResourceExA(module, r.type, MAKEINTRESOURCEA(r.id), russian) != nullptr)
            << (ULONG_PTR)r.type << " " << r.id;

    HACCEL table = LoadAcceleratorsA(module, MAKEINTRESOURCEA(109));
    // Room for more than the three expected entries, so that an extra one shows up in the count
    // instead of being cut off.
    ACCEL entries[8];
    ASSERT_EQ(CopyAcceleratorTableA(table, entries, 8), 3);
    const ACCEL expected[] = {{FALT | FNOINVERT, '/', 104},
                              {FALT | FNOINVERT, '?', 104},
                              {FVIRTKEY | FNOINVERT | FALT, VK_RETURN, 32771}};
    for (int i = 0; i < 3; ++i) {
        // The top bit of fVirt is masked out because it can mark the last entry of a table and
        // says nothing about the key.
        EXPECT_EQ(entries[i].fVirt & 0x7F, expected[i].fVirt) << i;
        EXPECT_EQ(entries[i].key, expected[i].key) << i;
        EXPECT_EQ(entries[i].cmd, expected[i].cmd) << i;
    }

    // Each icon holds 16 and 32 pixels at 4, 8 and 24 bits and 48 pixels at 8 and 24 bits.
    for (int icon : {107, 108}) {
        HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(icon), RT_GROUP_ICON);
        ASSERT_TRUE(group != nullptr) << icon;
        const BYTE* data = (const BYTE*)LockResource(LoadResource(module, group));
        ASSERT_GE(SizeofResource(module, group), 6u);
        // A group icon begins with three 16-bit fields, the last of which, at offset 4, counts the
        // images. After these 6 bytes come 14 bytes for each image, so 8 images take 6 + 14 * 8 =
        // 118 bytes.
        int count = *(const WORD*)(data + 4);
        ASSERT_EQ(count, 8) << icon;
        ASSERT_EQ(SizeofResource(module, group), 6u + 14u * count);
        std::vector<std::string> images;
        for (int i = 0; i < count; ++i) {
            // Byte 0 of an entry is the image's width and the 16-bit field at offset 6 its colour
            // depth, so 48 pixels at 24 bits read as "48/24".
            const BYTE* entry = data + 6 + 14 * i;
            images.push_back(std::to_string(entry[0]) + "/" + std::to_string(*(const WORD*)(entry + 6)));
        }
        // Sorting makes the check independent of the images' order in the resource. The order is
        // that of text, so "16/24" comes before "16/4".
        std::sort(images.begin(), images.end());
        EXPECT_EQ(images, Lines({"16/24", "16/4", "16/8", "32/24", "32/4", "32/8", "48/24", "48/8"})) << icon;
    }

    char path[MAX_PATH];
    GetModuleFileNameA(module, path, sizeof path);
    DWORD ignored;
    // The size is 0 when the file has no version resource; the vector is then empty and the next
    // line stops the test.
    std::vector<char> version(GetFileVersionInfoSizeA(path, &ignored));
    ASSERT_FALSE(version.empty());
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, (DWORD)version.size(), version.data()));
    VS_FIXEDFILEINFO* fixed;
    UINT length;
    ASSERT_TRUE(VerQueryValueA(version.data(), "\\", (void**)&fixed, &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00000003u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00020002u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00000003u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00020002u);
    char* name;
    // The block's name joins language and code page in hexadecimal: 0419 is Russian and 04E3 is
    // 1251.
    ASSERT_TRUE(
        VerQueryValueA(version.data(), "\\StringFileInfo\\041904E3\\ProductName", (void**)&name, &length));
    EXPECT_STREQ(name, "Lumerin");
}

// One menu item as it should be; data is the number stored with the item, which is 1 for command
// 202 and 0 for the others.
struct ItemExpected {
    UINT command;
    const char* label;
    ULONG_PTR data;
};

void ExpectMenu(const std::vector<ItemExpected>& items) {
    HMENU menu = popupMenu.Menu();
    // Checked first, so that the loop below does not ask for positions the menu lacks. A failed
    // ASSERT leaves this helper but not the calling test.
    ASSERT_EQ(GetMenuItemCount(menu), (int)items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        char label[64] = {};
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_TYPE | MIIM_DATA | MIIM_STATE;
        info.dwTypeData = label;
        // Going in, cch is the size of the buffer; coming out, it is the length of the label,
        // which is why it is compared with strlen below.
        info.cch = sizeof label;
        // TRUE looks the item up by its position, so the order of the items is checked along with
        // their contents.
        ASSERT_TRUE(GetMenuItemInfoA(menu, (UINT)i, TRUE, &info)) << i;
        EXPECT_EQ(info.wID, items[i].command) << i;
        EXPECT_EQ(info.fType, (UINT)MFT_STRING) << i;
        EXPECT_EQ(info.fState & (MFS_DISABLED | MFS_CHECKED), 0u) << i;
        EXPECT_EQ(info.dwItemData, items[i].data) << i;
        EXPECT_EQ(info.cch, strlen(items[i].label)) << i;
        EXPECT_STREQ(label, items[i].label) << i;
    }
}

TEST_F(PlayerWindowTest, MenuItemsAfterEachFormChange) {
    // The lengths guard the byte strings themselves: a \x escape takes in all hexadecimal digits
    // that follow it, so a letter from a to f placed right after one would silently change the
    // label.
    ASSERT_EQ(strlen(openLabel), 12u);
    ASSERT_EQ(strlen(wholeLabel), 20u);
    ASSERT_EQ(strlen(originalLabel), 19u);
    ASSERT_EQ(strlen(aboutLabel), 17u);
    ASSERT_EQ(strlen(normalLabel), 26u);
    const std::vector<ItemExpected> normal = {
        {200, openLabel, 0}, {201, wholeLabel, 0}, {204, originalLabel, 0}, {203, aboutLabel, 0}};
    const std::vector<ItemExpected> whole = {
        {200, openLabel, 0}, {202, normalLabel, 1}, {204, originalLabel, 0}, {203, aboutLabel, 0}};
    ExpectMenu(normal);
    EXPECT_EQ(popupMenu.ScreenMode(), 2);

    struct Step {
        ScreenForm form;
        // A reference to one of the two lists above, which must therefore live as long as the
        // steps.
        const std::vector<ItemExpected>& items;
        int mode;
    } steps[] = {
        {ScreenForm::NormalWindow, normal, 2}, // already in that form: unchanged
        {ScreenForm::WholeScreen, whole, 3},
        {ScreenForm::WholeScreen, whole, 3},
        {ScreenForm::NormalWindow, normal, 2},
    };
    for (const Step& step : steps) {
        // Asking for the form the menu already has also succeeds and changes nothing.
        EXPECT_TRUE(popupMenu.SetScreenModeItem(step.form));
        ExpectMenu(step.items);
        EXPECT_EQ(popupMenu.ScreenMode(), step.mode);
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID;
        // FALSE looks the item up by its command. The other form's item must be gone and not just
        // moved: 202 in mode 2, 201 in mode 3.
        EXPECT_EQ(GetMenuItemInfoA(popupMenu.Menu(), step.mode == 2 ? 202 : 201, FALSE, &info), FALSE);
    }
}

TEST_F(PlayerWindowTest, ActionForMapsOnlyTheMenuCommands) {
    // 199 and 205 lie just outside the menu's range of 200 to 204. 104 and 32771 are commands of
    // the accelerator table and not of the menu, so they map to None as well.
    struct Case {
        int id;
        MenuAction action;
    } cases[] = {
        {200, MenuAction::OpenMovie}, {201, MenuAction::WholeScreen},  {202, MenuAction::NormalScreen},
        {203, MenuAction::About},     {204, MenuAction::OriginalSize}, {104, MenuAction::None},
        {32771, MenuAction::None},    {199, MenuAction::None},         {205, MenuAction::None},
        {0, MenuAction::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PopupMenu::ActionFor(c.id), c.action) << c.id;
}

TEST_F(PlayerWindowTest, WholeScreenAndBackRestoresStyleAndRectangle) {
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const RECT before = WindowRect(mainWindow);
    const RECT clientBefore = ClientRect(mainWindow);
    // Each way of switching, twice round.
    struct Way {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Those that need
        // a direction read it from the current screen mode, so one function serves both to enter
        // and to leave.
        void (*switchMode)();
    } ways[] = {
        {"functions",
         [] { popupMenu.ScreenMode() == 2 ? EnterWholeScreen(mainWindow) : LeaveWholeScreen(mainWindow); }},
        {"double click", [] { SendMessageA(mainWindow, WM_LBUTTONDBLCLK, 0, 0); }},
        {"command 32771", [] { SendMessageA(mainWindow, WM_COMMAND, SwitchScreenCommand, 0); }},
        {"menu commands",
         [] { SendMessageA(mainWindow, WM_COMMAND, popupMenu.ScreenMode() == 2 ? 201 : 202, 0); }},
    };
    // The ways run one after another without a reset, so a way that does not bring the window back
    // exactly also fails the checks of the next one.
    for (const Way& way : ways) {
        way.switchMode();
        Flush();
        EXPECT_EQ(GetWindowLongA(mainWindow, GWL_STYLE), WholeScreenStyle | WS_VISIBLE) << way.name;
        EXPECT_EQ(Text(WindowRect(mainWindow)), Text(screen)) << way.name;
        EXPECT_EQ(Text(ClientRect(mainWindow)), Text(screen)) << way.name;
        EXPECT_EQ(popupMenu.ScreenMode(), 3) << way.name;
        // Entering stores the rectangle to return to, which has to be the window's place before
        // the switch.
        EXPECT_EQ(Text(savedWindowRect), Text(before)) << way.name;
        way.switchMode();
        Flush();
        EXPECT_EQ(GetWindowLongA(mainWindow, GWL_STYLE), NormalWindowStyle | WS_VISIBLE) << way.name;
        EXPECT_EQ(Text(WindowRect(mainWindow)), Text(before)) << way.name;
        EXPECT_EQ(Text(ClientRect(mainWindow)), Text(clientBefore)) << way.name;
        EXPECT_TRUE(HasItsFrame(mainWindow)) << way.name;
        EXPECT_EQ(popupMenu.ScreenMode(), 2) << way.name;
    }
}

TEST_F(PlayerWindowTest, WholeScreenFromAWindowOfTheScreenSizeHasNoFrame) {
    const RECT frame = FrameFor(mainWindow);
    // The movie is made smaller than the screen by the frame: on a 1024x768 screen with a frame of
    // 8 by 27 pixels in all, it measures 1016x741.
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // The window that just fits the screen around this movie has the screen's rectangle already.
    OpenFakeMovie(sw - (frame.right - frame.left), sh - (frame.bottom - frame.top));
    const RECT screen = {0, 0, sw, sh};
    // This is the condition the case depends on. Here the switch changes the style but not the
    // rectangle, and the frame must still disappear and come back.
    ASSERT_EQ(Text(WindowRect(mainWindow)), Text(screen));
    EnterWholeScreen(mainWindow);
    Flush();
    EXPECT_EQ(Text(ClientRect(mainWindow)), Text(screen));
    LeaveWholeScreen(mainWindow);
    Flush();
    EXPECT_TRUE(HasItsFrame(mainWindow));
}

TEST_F(PlayerWindowTest, WholeScreenFromMaximizedReturnsToANormalWindow) {
    ShowWindow(mainWindow, SW_MAXIMIZE);
    Flush();
    const RECT maximized = WindowRect(mainWindow);
    // Entering and leaving follow each other without a flush, so the second switch cannot rely on
    // posted messages having been handled in between.
    EnterWholeScreen(mainWindow);
    LeaveWholeScreen(mainWindow);
    Flush();
    // The window comes back with the maximized rectangle but as a normal window, no longer in the
    // maximized state.
    EXPECT_FALSE(IsZoomed(mainWindow));
    EXPECT_EQ(Text(WindowRect(mainWindow)), Text(maximized));
}

// The client area shows the open movie at its own size and the window is centred on the screen.
void ExpectMovieSized(uint32_t width, uint32_t height, const std::string& what) {
    const RECT client = ClientRect(mainWindow), outer = WindowRect(mainWindow);
    EXPECT_EQ(Size(client), std::to_string(width) + "x" + std::to_string(height)) << what;
    EXPECT_TRUE(HasItsFrame(mainWindow)) << what;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // The window is centred with fractions, cut to whole pixels, and kept at 0 when it is larger
    // than the screen. On a screen 1024 wide, a window of 648 starts at 512 - 324 = 188.
    EXPECT_EQ(outer.left, std::max(0, (int)(sw * 0.5 - (outer.right - outer.left) * 0.5))) << what;
    EXPECT_EQ(outer.top, std::max(0, (int)(sh * 0.5 - (outer.bottom - outer.top) * 0.5))) << what;
}

TEST_F(PlayerWindowTest, OriginalSizeGivesTheClientAreaTheMovieSize) {
    // Without a movie nothing moves, in either mode.
    const RECT before = WindowRect(mainWindow);
    SendMessageA(mainWindow, WM_COMMAND, 204, 0);
    EXPECT_EQ(Text(WindowRect(mainWindow)), Text(before));

    // Heights follow as three quarters of the widths: 640 gives 480 and 320 gives 240.
    struct Case {
        const char* what;
        uint32_t opened, fitted; // widths of the movie opened into the window and of the one fitted
        bool wholeScreen;
    } cases[] = {
        // The window already has the fitted rectangle: only the frame's return changes it.
        {"whole screen, same movie", 640, 640, true},
        {"whole screen, another movie", 320, 640, true},
        {"normal window, resized by hand", 640, 640, false},
    };
    for (const Case& c : cases) {
        // Returns the window to 50,60 400x300 and to the normal mode, since the previous case left
        // it fitted to a movie.
        SetUp();
        OpenFakeMovie(c.opened, c.opened * 3 / 4);
        if (c.wholeScreen)
            EnterWholeScreen(mainWindow);
        else
            MoveWindow(mainWindow, 10, 10, 300, 200, TRUE);
        Flush();
        // The movie to be fitted is opened through the player alone and not through
        // OpenMovieIntoWindow. The window therefore keeps its rectangle, and command 204 is what
        // has to fit it.
        moviePlayer.Close();
        ResetFake();
        Fake().nextMovie.width = c.fitted;
        Fake().nextMovie.height = c.fitted * 3 / 4;
        ASSERT_TRUE(moviePlayer.Open("fake.bik"));
        SendMessageA(mainWindow, WM_COMMAND, 204, 0);
        Flush();
        ExpectMovieSized(c.fitted, c.fitted * 3 / 4, c.what);
        // The saved rectangle follows the fitted window, so that a later return from whole screen
        // does not bring an outdated one back.
        EXPECT_EQ(Text(savedWindowRect), Text(WindowRect(mainWindow))) << c.what;
        EXPECT_EQ(GetWindowLongA(mainWindow, GWL_STYLE), NormalWindowStyle | WS_VISIBLE) << c.what;
        EXPECT_EQ(popupMenu.ScreenMode(), 2) << c.what;
    }
}

// The system's cursor display is a counter, so hiding twice would need showing twice. The test
// therefore follows the real counter: however many idle ticks pass, it may stand at its start
// value or one below.
TEST_F(PlayerWindowTest, CursorCounterMovesAtMostOneStep) {
    const int start = CursorCounter();
    ASSERT_TRUE(uiActivity.cursorShown);
    // The cursor is hidden just while the program is active, so the activation is sent here
    // instead of being left to the window manager.
    SendMessageA(mainWindow, WM_ACTIVATE, WA_ACTIVE, 0);
    ASSERT_TRUE(uiActivity.appActive);
    // Each step builds on the state left by the one before. When the modal UI closes, the cursor
    // goes at once, because the last activity still lies 2 seconds back. Activating the window
    // hides it again for the same reason: an activation does not count as activity.
    struct Step {
        const char* name;
        void (*event)();
        bool shown;
    } steps[] = {
        {"tick 700 ms after activity", [] { uiActivity.lastActivityTime = timeGetTime() - 700; }, true},
        {"tick 2 s after activity", [] { uiActivity.lastActivityTime = timeGetTime() - 2000; }, false},
        {"another idle tick", [] {}, false},
        {"key", [] { SendMessageA(mainWindow, WM_KEYDOWN, 'A', 0); }, true},
        {"key again", [] { SendMessageA(mainWindow, WM_KEYDOWN, 'A', 0); }, true},
        {"idle again", [] { uiActivity.lastActivityTime = timeGetTime() - 2000; }, false},
        {"modal UI open", [] { uiActivity.modalUiOpen = true; }, true},
        {"modal UI idle tick", [] { uiActivity.lastActivityTime = timeGetTime() - 2000; }, true},
        {"modal UI closed", [] { uiActivity.modalUiOpen = false; }, false},
        {"deactivated", [] { SendMessageA(mainWindow, WM_ACTIVATE, WA_INACTIVE, 0); }, true},
        {"inactive idle tick", [] { uiActivity.lastActivityTime = timeGetTime() - 2000; }, true},
        {"activated", [] { SendMessageA(mainWindow, WM_ACTIVATE, WA_CLICKACTIVE, 0); }, false},
        {"activity shown by NoteActivity", [] { NoteActivity(); }, true},
    };
    for (const Step& step : steps) {
        step.event();
        // Sends the timer's tick by hand, which applies the cursor rule at once instead of waiting
        // for the real timer.
        SendMessageA(mainWindow, WM_TIMER, 0, 0);
        EXPECT_EQ(uiActivity.cursorShown, step.shown) << step.name;
        EXPECT_EQ(CursorCounter(), step.shown ? start : start - 1) << step.name;
    }
}

TEST_F(PlayerWindowTest, OnlyAChangedMousePositionCountsAsActivity) {
    // Gives the window a known last position, so that the first step, at the same point, is no
    // movement. Windows also sends WM_MOUSEMOVE when the mouse has not moved, which must not keep
    // the cursor visible.
    SendMessageA(mainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
    struct Step {
        UINT message;
        int x, y;
        bool activity;
    } steps[] = {
        {WM_MOUSEMOVE, 10, 20, false},
        {WM_MOUSEMOVE, 11, 20, true},
        {WM_MOUSEMOVE, 11, 21, true},
        {WM_NCMOUSEMOVE, 11, 21, false}, // compared with the client message, though in screen terms
        {WM_NCLBUTTONDOWN, 11, 21, false},
        {WM_NCMOUSEMOVE, 500, 400, true},
        {WM_MOUSEMOVE, 500, 400, false},
        {WM_MOUSEMOVE, 0xFFFF, 0xFFFE, true},
    };
    for (const Step& step : steps) {
        // An arbitrary mark: if the message counts as activity, the current time replaces it.
        uiActivity.lastActivityTime = 5;
        // HTNOWHERE keeps the default handling of the button press from starting a loop to move or
        // resize the window, which would block the test.
        SendMessageA(mainWindow, step.message, step.message == WM_NCLBUTTONDOWN ? HTNOWHERE : 0,
                     MAKELPARAM(step.x, step.y));
        EXPECT_EQ(uiActivity.lastActivityTime != 5, step.activity)
            << step.message << " " << step.x << "," << step.y;
        // The coordinates are kept as unsigned 16-bit values: 0xFFFF stays 65535 and does not
        // become -1.
        EXPECT_EQ(uiActivity.lastMouseX, (uint32_t)step.x);
        EXPECT_EQ(uiActivity.lastMouseY, (uint32_t)step.y);
    }
}

TEST_F(PlayerWindowTest, EscQuitsWithoutDestroyingAndSpaceTogglesPause) {
    OpenFakeMovie(64, 32);
    Fake().calls.clear();
    SendMessageA(mainWindow, WM_CHAR, ' ', 0);
    EXPECT_TRUE(uiActivity.paused);
    SendMessageA(mainWindow, WM_CHAR, ' ', 0);
    EXPECT_FALSE(uiActivity.paused);
    // A character without a meaning to the player: it adds nothing to the two pause calls in the
    // log.
    SendMessageA(mainWindow, WM_CHAR, 'x', 0);
    EXPECT_EQ(Fake().calls, Lines({"BinkPause 1", "BinkPause 0"}));

    // 27 is Esc. It must ask for the end of the program but leave the window alone, which the
    // tests after this one still use.
    SendMessageA(mainWindow, WM_CHAR, 27, 0);
    MSG message;
    // Fetching the message proves the quit and also takes it out of the queue.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_TRUE(IsWindow(mainWindow));
}

TEST_F(PlayerWindowTest, LeftClickTogglesThePanel) {
    ASSERT_TRUE(panelWindow != nullptr);
    // Shows the panel first, so that the click below is known to hide it.
    PlacePanel(mainWindow);
    ASSERT_TRUE(IsWindowVisible(panelWindow));
    SendMessageA(mainWindow, WM_LBUTTONDOWN, 0, 0);
    EXPECT_FALSE(IsWindowVisible(panelWindow));
    EXPECT_FALSE(uiActivity.panelVisible);
    SendMessageA(mainWindow, WM_LBUTTONDOWN, 0, 0);
    EXPECT_TRUE(IsWindowVisible(panelWindow));
    EXPECT_TRUE(uiActivity.panelVisible);
    // Moving the main window places it again after a click hid it.
    SendMessageA(mainWindow, WM_LBUTTONDOWN, 0, 0);
    // MoveWindow delivers its messages before it returns, so no flush is needed. The position has
    // to differ from the 50,60 of SetUp, or there would be no move to report.
    MoveWindow(mainWindow, 70, 80, 400, 300, TRUE);
    EXPECT_TRUE(IsWindowVisible(panelWindow));
    EXPECT_TRUE(uiActivity.panelVisible);
}

// Ends a menu loop that a test failed to end, so the test fails instead of hanging.
void CALLBACK EndStrayMenu(HWND, UINT, UINT_PTR timer, DWORD) {
    // A timer without a window repeats until it is killed, and the system chooses its id, which is
    // why the id is taken from the callback's argument.
    KillTimer(nullptr, timer);
    EndMenu();
    // Also ends a message loop that is still running. Its code 99 is none of those the tests
    // expect, so the intervention shows as a failure.
    PostQuitMessage(99);
}

// What the thread timer saw while the context menu was open.
struct MenuVisit {
    RECT menuRect;
    bool modalWhileOpen;
    bool pausedWhileOpen;
    bool choose; // pick the second item instead of closing the menu
} visit;

// Runs inside the menu's own message loop, while the test is still held in the SendMessage that
// opened the menu. The flags must be read here, since they change again once the menu has closed.
void CALLBACK VisitMenu(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    // "#32768" is the system's window class for popup menus.
    HWND menuWindow = FindWindowA("#32768", nullptr);
    GetWindowRect(menuWindow, &visit.menuRect);
    visit.modalWhileOpen = uiActivity.modalUiOpen;
    visit.pausedWhileOpen = uiActivity.paused;
    if (visit.choose) {
        // The first Down selects the first item, the second moves to the second, and Return
        // chooses it. The keys are posted, so the menu's loop takes them from the queue after this
        // callback has returned.
        PostMessageA(menuWindow, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageA(menuWindow, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageA(menuWindow, WM_KEYDOWN, VK_RETURN, 0);
    } else {
        EndMenu();
    }
}

TEST_F(PlayerWindowTest, RightClickShowsTheMenuAtTheClickAndResumes) {
    OpenFakeMovie(64, 32);
    // Opening has fitted and centred the window, so it is moved to a known place again, with room
    // for the click at 10,20.
    MoveWindow(mainWindow, 50, 60, 400, 300, TRUE);
    SetPaused(true);
    // Cleared after SetPaused, whose own BinkPause 1 would otherwise stand in front of the menu's
    // calls.
    Fake().calls.clear();
    visit = MenuVisit();
    SetTimer(nullptr, 0, 200, VisitMenu);
    // Does not return until the menu is closed, so the timer has to be set before. The point is
    // given relative to the client area, while the menu's rectangle is in screen coordinates,
    // hence the conversion below.
    SendMessageA(mainWindow, WM_RBUTTONDOWN, 0, MAKELPARAM(10, 20));
    POINT click = {10, 20};
    ClientToScreen(mainWindow, &click);
    EXPECT_EQ(visit.menuRect.left, click.x);
    EXPECT_EQ(visit.menuRect.top, click.y);
    EXPECT_TRUE(visit.modalWhileOpen);
    EXPECT_TRUE(visit.pausedWhileOpen);
    EXPECT_FALSE(uiActivity.modalUiOpen);
    EXPECT_FALSE(uiActivity.paused); // playing after the menu, though paused before
    // The menu pauses even a movie that is already paused and resumes it afterwards in any case;
    // it does not go back to the earlier state.
    EXPECT_EQ(Fake().calls, Lines({"BinkPause 1", "BinkPause 0"}));
}

TEST_F(PlayerWindowTest, ChoosingTheWholeScreenItemSendsItsCommand) {
    // In whole screen the menu's second item is command 202, which leads back to the normal
    // window.
    EnterWholeScreen(mainWindow);
    Flush();
    visit = MenuVisit();
    visit.choose = true;
    SetTimer(nullptr, 0, 200, VisitMenu);
    // Fires long after the 200 ms of VisitMenu, so it takes effect just when the keys have not
    // closed the menu.
    UINT_PTR guard = SetTimer(nullptr, 0, 3000, EndStrayMenu);
    SendMessageA(mainWindow, WM_RBUTTONDOWN, 0, MAKELPARAM(30, 30));
    KillTimer(nullptr, guard);
    Flush(); // the chosen command 202 arrives as a posted WM_COMMAND
    EXPECT_EQ(popupMenu.ScreenMode(), 2);
    EXPECT_EQ(GetWindowLongA(mainWindow, GWL_STYLE), NormalWindowStyle | WS_VISIBLE);
}

TEST_F(PlayerWindowTest, AboutBoxIsShownAndHiddenAgain) {
    struct Way {
        const char* name;
        WPARAM command;
        WPARAM close;
    } ways[] = {{"command 104, OK", AboutCommand, IDOK}, {"menu 203, close box", 203, IDCANCEL}};
    // Kept to show that the box exists once and is shown and hidden, not created anew for each
    // request.
    const HWND about = aboutWindow;
    for (const Way& way : ways) {
        SendMessageA(mainWindow, WM_COMMAND, way.command, 0);
        EXPECT_TRUE(IsWindowVisible(aboutWindow)) << way.name;
        EXPECT_TRUE(uiActivity.modalUiOpen) << way.name;
        SendMessageA(mainWindow, WM_COMMAND, way.command, 0); // asked again while shown
        EXPECT_EQ(aboutWindow, about);
        // The OK button and the close box reach a dialog as the commands IDOK and IDCANCEL, so
        // both are sent directly. Closing must also clear the modal flag, which otherwise would
        // keep the cursor visible and refuse dropped files.
        SendMessageA(aboutWindow, WM_COMMAND, way.close, 0);
        EXPECT_FALSE(IsWindowVisible(aboutWindow)) << way.name;
        EXPECT_FALSE(uiActivity.modalUiOpen) << way.name;
        EXPECT_TRUE(IsWindow(about));
    }
    char text[64];
    GetWindowTextA(aboutWindow, text, sizeof text);
    EXPECT_STREQ(text, "About");
    EXPECT_TRUE(FindWindowExA(aboutWindow, nullptr, "Static", "Lumerin Version 0.3.2.2") != nullptr);
    EXPECT_TRUE(GetDlgItem(aboutWindow, IDOK) != nullptr);
}

void CALLBACK QuitWithThree(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    PostQuitMessage(3);
}

TEST_F(PlayerWindowTest, MessageLoopReturnsTheQuitCodeAndPumpsWhileIdle) {
    // No movie: the loop sleeps between passes and never reaches the library.
    SetTimer(nullptr, 0, 100, QuitWithThree);
    // The number given to PostQuitMessage has to come back as the loop's result.
    EXPECT_EQ(RunMessageLoop(nullptr), 3);
    EXPECT_EQ(Fake().calls, Lines({}));

    OpenFakeMovie(64, 32);
    Fake().calls.clear();
    // Static, because a lambda without captures cannot reach a local variable. It is set to 0
    // separately since a static keeps its value when the test is run again.
    static int waits;
    waits = 0;
    // Not due twice, then one due frame, then not due until the quit is taken.
    Fake().onWait = [] {
        ++waits;
        // The quit is posted during the fourth wait, and the loop must take it before it pumps
        // again. The log therefore ends with that BinkWait and the count stays at 4.
        if (waits == 4) PostQuitMessage(7);
        return waits == 3 ? 0 : 1;
    };
    EXPECT_EQ(RunMessageLoop(nullptr), 7);
    ASSERT_GE(Fake().calls.size(), 6u);
    // The third wait answers 0, so the decoding follows it directly. Copy and BinkNextFrame come
    // next, then the fourth wait, which makes at least the six lines asserted above.
    EXPECT_EQ(Lines(Fake().calls.begin(), Fake().calls.begin() + 4),
              Lines({"BinkWait", "BinkWait", "BinkWait", "BinkDoFrame"}));
    EXPECT_EQ(CountCalls("BinkNextFrame"), 1);
    EXPECT_EQ(Fake().calls.back(), "BinkWait");
    EXPECT_EQ(waits, 4);
}

// Shared by the test's thread and the one that posts the quit. The second writes postedAt, so the
// first may read it just after that thread has ended.
struct QuitLater {
    DWORD thread;
    HANDLE firstWait; // set by the fake at the loop's first BinkWait
    DWORD delayMs;
    DWORD postedAt;
};

// Global because the onWait callback captures nothing. The event is created on first use and kept
// for the later runs.
HANDLE firstWaitEvent;

DWORD WINAPI PostQuitLater(void* parameter) {
    QuitLater* q = (QuitLater*)parameter;
    // The delay counts from the loop's first wait and not from the thread's start, so a slow start
    // does not distort it. The limit of 10 seconds lets the thread go on when the loop makes no
    // wait at all.
    WaitForSingleObject(q->firstWait, 10000);
    Sleep(q->delayMs);
    // Taken before the message is posted. Afterwards the loop might answer first, and the unsigned
    // difference between the two times would wrap round to a huge number.
    q->postedAt = timeGetTime();
    // PostQuitMessage works for the calling thread alone, so WM_QUIT is posted straight to the
    // loop's thread, with 5 as the exit code.
    PostThreadMessageA(q->thread, WM_QUIT, 5, 0);
    return 0;
}

// Runs the loop on a movie that is never due until another thread posts WM_QUIT delayMs after the
// loop's first BinkWait; returns how long the loop took to answer the message once posted.
DWORD RunLoopUntilQuitFromThread(DWORD delayMs) {
    if (!firstWaitEvent) firstWaitEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // A manual-reset event stays set after the previous run. Without the reset the new thread
    // would begin its delay before the loop had started.
    ResetEvent(firstWaitEvent);
    Fake().onWait = [] {
        SetEvent(firstWaitEvent);
        return 1;
    };
    QuitLater q = {GetCurrentThreadId(), firstWaitEvent, delayMs, 0};
    HANDLE thread = CreateThread(nullptr, 0, PostQuitLater, &q, 0, nullptr);
    EXPECT_EQ(RunMessageLoop(nullptr), 5);
    // Read directly after the loop, so that waiting for the thread below does not count as the
    // loop's answer time.
    DWORD answeredAt = timeGetTime();
    // The thread writes into the local q, so this function must not return before the thread has
    // ended.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    Fake().onWait = nullptr;
    return answeredAt - q.postedAt;
}

TEST_F(PlayerWindowTest, WaitingLoopNeitherSpinsNorHoldsMessagesBack) {
    OpenFakeMovie(64, 32);
    // Without the cursor's and the panel's timers only the loop's own waits and the posted quit
    // wake it. The quit comes 280 ms after the first wait: some 30 ms into a paused loop's second
    // wait, so a loop that slept through messages would answer it some 220 ms late.
    KillTimer(mainWindow, 0);
    KillTimer(panelWindow, 0);
    struct Case {
        const char* what;
        bool paused;
        int fewestWaits, mostWaits; // BinkWait calls in the 280 ms
    } cases[] = {
        // About one pump a millisecond, far fewer on a loaded machine; a long wait would give 2.
        {"playing, frame not due", false, 6, 1200},
        // Paused: the long waits alone, not thousands of polls.
        {"paused", true, 1, 6},
    };
    for (const Case& c : cases) {
        SetPaused(c.paused);
        // Handles what is already queued before the log is cleared, so that old messages do not
        // wake the loop while its waits are counted.
        Flush();
        Fake().calls.clear();
        DWORD answer = RunLoopUntilQuitFromThread(280);
        int waits = CountCalls("BinkWait");
        EXPECT_GE(waits, c.fewestWaits) << c.what;
        EXPECT_LE(waits, c.mostWaits) << c.what;
        EXPECT_EQ(CountCalls("BinkDoFrame"), 0) << c.what;
        // 150 ms lies well above a prompt answer and below the 220 ms or so of a loop that sleeps
        // through the message.
        EXPECT_LT(answer, 150u) << c.what << ": the message woke the loop";
    }
    // Later tests use the same windows, so both timers are started again. The checks above are
    // EXPECTs and do not leave the test, so these lines are reached after a failed check too.
    SetTimer(mainWindow, 0, 500, nullptr);
    SetTimer(panelWindow, 0, 500, nullptr);
}

// Posts one Alt+key message and runs the loop with the player's accelerators until the queue is
// empty. The accelerators read Alt from the thread's key state, and Wine resyncs that state from
// the X server on focus events, so those are let through first.
void RunLoopOnAltKey(HWND target, UINT message, WPARAM key) {
    static HACCEL accelerators = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(109));
    ASSERT_TRUE(accelerators != nullptr);
    for (int i = 0; i < 3; ++i) {
        Sleep(100);
        Flush();
    }
    BYTE keys[256];
    GetKeyboardState(keys);
    // The high bit of an entry marks the key as held down. The accelerator lookup asks this state
    // about Alt and not the message.
    keys[VK_MENU] = 0x80;
    SetKeyboardState(keys);
    // An Alt+key that no accelerator takes may open a menu through the default handling; this
    // timer ends its loop.
    UINT_PTR guard = SetTimer(nullptr, 0, 3000, EndStrayMenu);
    // Bit 29 of lParam says that Alt was held when the key was pressed, as in a real Alt+key
    // message.
    PostMessageA(target, message, key, 0x20000000);
    // The system delivers WM_QUIT when no posted message is left in the queue, so the key before
    // it is still handled and the loop then returns 0.
    PostQuitMessage(0);
    EXPECT_EQ(RunMessageLoop(accelerators), 0);
    KillTimer(nullptr, guard);
    // Releases Alt again; otherwise the keys of later tests would count as Alt combinations.
    keys[VK_MENU] = 0;
    SetKeyboardState(keys);
}

TEST_F(PlayerWindowTest, LoopTranslatesAcceleratorsForTheWindowTheMessageIsFor) {
    ASSERT_TRUE(panelWindow != nullptr);
    struct Case {
        const char* name;
        // Points to the global handle, which is read when the case runs.
        HWND* target;
        UINT message;
        WPARAM key;
        bool aboutShown;
        int screenMode;
    } cases[] = {
        // From the panel they are translated for the main window.
        {"Alt+/ in the panel", &panelWindow, WM_SYSCHAR, '/', true, 2},
        {"Alt+Enter in the panel", &panelWindow, WM_SYSKEYDOWN, VK_RETURN, false, 3},
        {"Alt+? in the main window", &mainWindow, WM_SYSCHAR, '?', true, 2},
        {"Alt+Enter in the main window", &mainWindow, WM_SYSKEYDOWN, VK_RETURN, false, 3},
        // Translated for the About box itself, which has no such commands.
        {"Alt+/ in the About box", &aboutWindow, WM_SYSCHAR, '/', false, 2},
        {"Alt+Enter in the About box", &aboutWindow, WM_SYSKEYDOWN, VK_RETURN, false, 2},
    };
    for (const Case& c : cases) {
        // A case may leave the About box open or the window in whole screen, so each starts from a
        // reset.
        SetUp();
        RunLoopOnAltKey(*c.target, c.message, c.key);
        EXPECT_EQ(IsWindowVisible(aboutWindow) != FALSE, c.aboutShown) << c.name;
        EXPECT_EQ(popupMenu.ScreenMode(), c.screenMode) << c.name;
    }
}

// For the panel the loop does not compare positions as the main window does: a second move to the
// same point still counts as activity. Releasing the left button does not count.
TEST_F(PlayerWindowTest, LoopCountsEveryPanelMouseMoveAsActivity) {
    ASSERT_TRUE(panelWindow != nullptr);
    struct Case {
        UINT message;
        WPARAM wParam;
        bool activity;
    } cases[] = {{WM_MOUSEMOVE, 0, true},  {WM_MOUSEMOVE, 0, true}, // same position again
                 {WM_CHAR, 'a', true},     {WM_LBUTTONUP, 0, false}, {WM_NCMOUSEMOVE, HTCLIENT, true},
                 {WM_RBUTTONDOWN, 0, true}};
    for (const Case& c : cases) {
        uiActivity.lastActivityTime = 5;
        // Posted and not sent: a sent message would go straight to the panel's window procedure,
        // past the loop under test.
        PostMessageA(panelWindow, c.message, c.wParam, MAKELPARAM(3, 4));
        PostQuitMessage(0);
        RunMessageLoop(nullptr);
        EXPECT_EQ(uiActivity.lastActivityTime != 5, c.activity) << c.message;
    }
}

TEST_F(PlayerWindowTest, OpeningShowsTheMovieAtItsOwnSize) {
    struct Case {
        uint32_t width, height;
    } cases[] = {{640, 480}, {321, 241}, {200, 150}};
    for (const Case& c : cases) {
        // Paused first, so that the check below proves that opening itself starts the playback.
        SetPaused(true);
        OpenFakeMovie(c.width, c.height);
        // The odd size 321x241 would show an error in halving or rounding that even sizes hide.
        ExpectMovieSized(c.width, c.height, std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_STREQ(CurrentMovieName, "fake.bik");
        EXPECT_FALSE(uiActivity.paused);
        if (playButton) {
            // While the movie plays, the button has to carry the pause picture, the action that a
            // click would then perform.
            EXPECT_EQ((HBITMAP)SendMessageA(playButton, BM_GETIMAGE, IMAGE_BITMAP, 0), pauseBitmap);
        }
    }
    // Three movies were opened one after another; each open closed the one before.
    EXPECT_EQ(Fake().openMovies, 1);

    // Narrower than a captioned window can be: the least width, the movie's height, centred.
    OpenFakeMovie(16, 32);
    const RECT outer = WindowRect(mainWindow);
    EXPECT_EQ(outer.right - outer.left, GetSystemMetrics(SM_CXMIN));
    EXPECT_EQ(ClientRect(mainWindow).bottom - ClientRect(mainWindow).top, 32);
    // Centred by the width the window really got, not by the narrower one the movie asked for:
    // with a least width of 112 on a screen 1024 wide, it starts at 512 - 56 = 456.
    EXPECT_EQ(outer.left, (int)(GetSystemMetrics(SM_CXSCREEN) * 0.5 - GetSystemMetrics(SM_CXMIN) * 0.5));
}

TEST_F(PlayerWindowTest, MovieLargerThanTheScreenGetsTheLargestClientOfItsShape) {
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // The second movie is one pixel too wide. The third is as tall as the screen, so the movie
    // alone would fit, but not with the caption and frame around it.
    struct Case {
        uint32_t width, height;
    } cases[] = {{(uint32_t)sw * 2, (uint32_t)sh * 2}, {(uint32_t)sw + 1, 100}, {200, (uint32_t)sh}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        OpenFakeMovie(c.width, c.height);
        const RECT client = ClientRect(mainWindow), outer = WindowRect(mainWindow);
        EXPECT_TRUE(HasItsFrame(mainWindow)) << what;
        EXPECT_TRUE(outer.left >= 0 && outer.top >= 0 && outer.right <= sw && outer.bottom <= sh)
            << what << ": " << Text(outer);
        // One side fills the screen; the other keeps the movie's shape to within a pixel.
        EXPECT_TRUE(outer.right - outer.left == sw || outer.bottom - outer.top == sh)
            << what << ": " << Text(outer);
        // Taken as double, so that the proportions below are not cut by whole-number division.
        const double cw = client.right - client.left, ch = client.bottom - client.top;
        // The side that fills the screen decides the other. With a frame 8 pixels wide in all on a
        // screen of 1024, the client area is 1016 wide, so a movie of 1025x100 needs a height of
        // 1016 * 100 / 1025 = 99.1; the tolerance allows for whole pixels.
        if (outer.right - outer.left == sw) {
            EXPECT_NEAR(cw * c.height / c.width, ch, 1.0) << what << ": client " << Size(client);
        } else {
            EXPECT_NEAR(ch * c.width / c.height, cw, 1.0) << what << ": client " << Size(client);
        }
        EXPECT_EQ(outer.left, (int)(sw * 0.5 - (outer.right - outer.left) * 0.5)) << what;
        EXPECT_EQ(outer.top, (int)(sh * 0.5 - (outer.bottom - outer.top) * 0.5)) << what;
    }
}

TEST_F(PlayerWindowTest, OpeningInWholeScreenLeavesTheWindowInPlace) {
    EnterWholeScreen(mainWindow);
    Flush();
    const RECT whole = WindowRect(mainWindow);
    // In whole screen the open skips the fitting, but it must still start the playback and change
    // the button.
    SetPaused(true);
    OpenFakeMovie(320, 240);
    EXPECT_EQ(Text(WindowRect(mainWindow)), Text(whole));
    EXPECT_FALSE(uiActivity.paused);
    if (playButton) EXPECT_EQ((HBITMAP)SendMessageA(playButton, BM_GETIMAGE, IMAGE_BITMAP, 0), pauseBitmap);
}

// What the thread timer found of the message box a failed open shows.
struct BoxVisit {
    bool found;
    std::string caption, text;
    bool errorIcon;
    bool modalWhileOpen;
} boxVisit;

// "#32770" is the system's class for dialogs and message boxes. The panel and the About box are
// left out by their handles, since a dialog class alone would not tell them from the message box.
// Returning FALSE ends the search at the first match.
BOOL CALLBACK FindMessageBox(HWND window, LPARAM found) {
    char cls[16] = "";
    GetClassNameA(window, cls, sizeof cls);
    if (strcmp(cls, "#32770") || window == panelWindow || window == aboutWindow || !IsWindowVisible(window))
        return TRUE;
    *(HWND*)found = window;
    return FALSE;
}

void CALLBACK VisitMessageBox(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindMessageBox, (LPARAM)&box);
    boxVisit.found = box != nullptr;
    // Without a box there is nothing to read or close; found stays false and the test reports it.
    if (!box) return;
    char text[1024] = "";
    GetWindowTextA(box, text, sizeof text);
    boxVisit.caption = text;
    // 0xFFFF is the id of the control that holds a message box's text.
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    boxVisit.text = text;
    // The message box's icon control (1088 in Wine's and Windows' template).
    boxVisit.errorIcon =
        (HICON)SendDlgItemMessageA(box, 1088, STM_GETICON, 0, 0) == LoadIconA(nullptr, IDI_HAND);
    boxVisit.modalWhileOpen = uiActivity.modalUiOpen;
    // Posted, so that the box closes after this callback has returned. Without it the
    // DispatchMessageA that opened the box would not come back.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

TEST_F(PlayerWindowTest, FailedOpenEmptiesTheNameLeavesTheWindowAndSaysWhy) {
    const char existing[] = "not-a-movie.bik";
    // An empty file is enough: the fake refuses both paths alike, so what separates the two causes
    // is whether the file exists.
    HANDLE file = CreateFileA(existing, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    struct Case {
        const char* path;
        OpenFailure cause;
    } cases[] = {{"missing.bik", OpenFailure::NoSuchFile}, {existing, OpenFailure::NotAMovie}};
    for (const Case& c : cases) {
        // Clears openFails from the previous case, which would make the opening of the good movie
        // below fail as well.
        ResetFake();
        OpenFakeMovie(320, 240);
        ASSERT_STREQ(CurrentMovieName, "fake.bik");
        const RECT before = WindowRect(mainWindow);
        // Set so that a failed open can be seen to leave the pause state alone, where a successful
        // one would resume.
        SetPaused(true);
        Fake().openFails = true;
        OpenMovieIntoWindow(c.path, mainWindow);
        EXPECT_STREQ(CurrentMovieName, "") << c.path;
        EXPECT_EQ(Text(WindowRect(mainWindow)), Text(before)) << c.path;
        EXPECT_EQ(moviePlayer.Movie(), nullptr) << c.path;
        EXPECT_TRUE(uiActivity.paused) << c.path;
        // The box waits for the window's next message: a drop's source is not held up by it.
        MSG told;
        ASSERT_TRUE(PeekMessageA(&told, mainWindow, OpenFailedMessage, OpenFailedMessage, PM_REMOVE))
            << c.path;
        boxVisit = BoxVisit();
        // Must be set before the message is dispatched, because the dispatch then stays inside the
        // message box until the timer closes it.
        SetTimer(nullptr, 0, 200, VisitMessageBox);
        DispatchMessageA(&told);
        EXPECT_TRUE(boxVisit.found) << c.path;
        EXPECT_EQ(boxVisit.caption, "") << c.path;
        EXPECT_EQ(boxVisit.text, OpenFailureText(c.cause, c.path)) << c.path;
        EXPECT_TRUE(boxVisit.errorIcon) << c.path;
        EXPECT_TRUE(boxVisit.modalWhileOpen) << c.path;
        EXPECT_FALSE(uiActivity.modalUiOpen) << c.path;
    }
    DeleteFileA(existing);
}

// The longest name recorded has 511 characters, 512 bytes with its terminator. A longer one is
// still opened by its full path, but the recorded name stays empty, so that nobody reads a
// shortened path that names a different file.
TEST_F(PlayerWindowTest, LongPathIsOpenedButNeverRecordedCutShort) {
    struct Case {
        size_t length;
        bool recorded;
    } cases[] = {{511, true}, {512, false}, {2000, false}};
    for (const Case& c : cases) {
        std::string path(c.length, 'a');
        OpenMovieIntoWindow(path.c_str(), mainWindow);
        EXPECT_EQ(Fake().lastOpenPath, path) << c.length;
        EXPECT_TRUE(moviePlayer.Movie() != nullptr) << c.length;
        EXPECT_EQ(std::string(CurrentMovieName), c.recorded ? path : std::string()) << c.length;
    }
}

// The player's own splitter against the system's, on the lines where their rules could part.
TEST(CommandLine, SplitsAsCommandLineToArgvW) {
    // Covers runs of blanks and tabs, empty and unclosed quotes, doubled quotes, backslashes
    // before a quote, a quoted program name with text joined to it, and bytes above 0x7F.
    const char* lines[] = {
        "Lumerin.exe",
        "Lumerin.exe intro.bik",
        "\"C:\\Program Files\\Lumerin.exe\" C:\\a.bik second.bik",
        "Lumerin.exe \"C:\\My Movies\\a b.bik\" x",
        "Lumerin.exe  \t a.bik\t b.bik  ",
        "Lumerin.exe \"\"",
        "Lumerin.exe \"\" a.bik",
        "Lumerin.exe a\"b c\"d",
        "Lumerin.exe \"open end",
        "Lumerin.exe C:\\dir\\ \"C:\\dir\\\\\" a\\\\\\\"b c\\\\\\\\\"d e\"",
        "Lumerin.exe \"a\"\"\"b\" \"a\"\"b c\" \"\"\"\"\"\" x\"\"\"\"y",
        "\"C:\\a\\\"x y",
        "\"C:\\Lumerin.exe\"",
        "\"C:\\Lumerin.exe\"z w",
        "Lumerin.exe \xF4\xE8\xEB\xFC\xEC.bik",
    };
    for (const char* line : lines) {
        wchar_t wide[512];
        // The system's splitter takes wide text, so the line is converted from the ANSI code page
        // and the results are converted back below for comparison.
        ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, line, -1, wide, 512), 0) << line;
        int count = 0;
        LPWSTR* args = CommandLineToArgvW(wide, &count);
        ASSERT_TRUE(args != nullptr) << line;
        std::vector<std::string> expected;
        // Starts at 0, because the player's splitter returns the program name as its first element
        // too.
        for (int i = 0; i < count; ++i) {
            char narrow[512];
            WideCharToMultiByte(CP_ACP, 0, args[i], -1, narrow, sizeof narrow, nullptr, nullptr);
            expected.push_back(narrow);
        }
        // The array and its strings are one block of memory, so a single LocalFree releases them
        // all.
        LocalFree(args);
        EXPECT_EQ(SplitCommandLine(line), expected) << line;
    }
}

bool chooserModalWhileOpen;

void CALLBACK CancelChooser(HWND, UINT, UINT_PTR timer, DWORD) {
    // Returns the window itself while it has no popup. In that case the timer is left running and
    // tries again 300 ms later.
    HWND chooser = GetLastActivePopup(mainWindow);
    if (chooser == mainWindow) return; // not up yet
    KillTimer(nullptr, timer);
    chooserModalWhileOpen = uiActivity.modalUiOpen;
    PostMessageA(chooser, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(PlayerWindowTest, CancelledChooserLeavesTheMovieAndName) {
    OpenFakeMovie(320, 240);
    HBINK movie = moviePlayer.Movie();
    Fake().calls.clear();
    chooserModalWhileOpen = false;
    SetTimer(nullptr, 0, 300, CancelChooser);
    // Does not return until CancelChooser has closed the dialog. The empty log below shows that
    // the choice neither closed nor paused the movie.
    SendMessageA(mainWindow, WM_COMMAND, 200, 0);
    EXPECT_TRUE(chooserModalWhileOpen);
    EXPECT_FALSE(uiActivity.modalUiOpen);
    EXPECT_EQ(moviePlayer.Movie(), movie);
    EXPECT_STREQ(CurrentMovieName, "fake.bik");
    EXPECT_EQ(Fake().calls, Lines({}));
    // The panel must accept input again once the dialog is gone.
    EXPECT_TRUE(IsWindowEnabled(panelWindow));
}

// A data object holding a list of files (CF_HDROP), or only text when files is null.
class TestData : public IDataObject {
  public:
    // Keeps just the pointer, so the list must outlive this object.
    explicit TestData(std::vector<std::string>* fileList) : files(fileList) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        *object = (iid == IID_IUnknown || iid == IID_IDataObject) ? this : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    // The object lives on the test's stack, so the counts are fixed numbers and a Release does not
    // delete it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        HGLOBAL memory = MakeDropFileList(*files);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        // With no object named here, the receiver owns the memory and frees it with
        // ReleaseStgMedium.
        medium->pUnkForRelease = nullptr;
        ++handedOut;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* format) override {
        // tymed is a set of flags in which the caller may name several kinds of storage, hence the
        // bit test. GetData relies on this answer before it uses files, which may be null.
        return files && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK
                                                                                        : DV_E_FORMATETC;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    std::vector<std::string>* files;
    int handedOut = 0;
};

// What a typical source offers; the drop target has to narrow it down to a copy or to nothing.
const DWORD allEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

TEST_F(PlayerWindowTest, DroppedFilesOpenTheFirstAsAChosenOne) {
    std::vector<std::string> one = {"C:\\movies\\one movie.bik"};
    std::vector<std::string> two = {"C:\\first.bik", "C:\\second.bik"};
    std::vector<std::string> none;
    struct Case {
        const char* what;
        std::vector<std::string>* files; // null: a data object without a file list
        bool modal;
        DWORD effect;      // answered to DragEnter, DragOver and Drop
        const char* opens; // null: nothing is opened
    } cases[] = {
        {"one file", &one, false, DROPEFFECT_COPY, "C:\\movies\\one movie.bik"},
        {"two files: the first", &two, false, DROPEFFECT_COPY, "C:\\first.bik"},
        {"an empty file list", &none, false, DROPEFFECT_NONE, nullptr},
        {"text, no files", nullptr, false, DROPEFFECT_NONE, nullptr},
        {"a modal dialog is open", &one, true, DROPEFFECT_NONE, nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        OpenFakeMovie(64, 32);
        HBINK playing = moviePlayer.Movie();
        // Paused before the drop, so that an accepted file can be seen to start playing and a
        // refused one to leave the pause alone.
        SetPaused(true);
        uiActivity.modalUiOpen = c.modal;
        Fake().calls.clear();
        // A size different from the 64x32 of the movie already playing, so that width and window
        // show which one is open.
        Fake().nextMovie.width = 320;
        Fake().nextMovie.height = 240;
        TestData data(c.files);
        POINTL at = {10, 10};
        // The effect is both the offer and the answer. Each call overwrites it, so the full offer
        // is set again before the next one.
        DWORD effect = allEffects;
        EXPECT_EQ(movieDropTarget.DragEnter(&data, MK_LBUTTON, at, &effect), S_OK) << c.what;
        EXPECT_EQ(effect, c.effect) << c.what << ": DragEnter";
        effect = allEffects;
        EXPECT_EQ(movieDropTarget.DragOver(MK_LBUTTON, at, &effect), S_OK) << c.what;
        EXPECT_EQ(effect, c.effect) << c.what << ": DragOver";
        effect = allEffects;
        EXPECT_EQ(movieDropTarget.Drop(&data, 0, at, &effect), S_OK) << c.what;
        EXPECT_EQ(effect, c.effect) << c.what << ": Drop";
        // Handles any message the drop has posted before the results are checked.
        Flush();
        if (c.opens) {
            // As from the chooser: opened, recorded, the window fitted, playing.
            EXPECT_EQ(Fake().lastOpenPath, c.opens) << c.what;
            EXPECT_STREQ(CurrentMovieName, c.opens) << c.what;
            EXPECT_EQ(moviePlayer.Width(), 320u) << c.what;
            EXPECT_EQ(Size(ClientRect(mainWindow)), "320x240") << c.what;
            EXPECT_FALSE(uiActivity.paused) << c.what;
        } else {
            EXPECT_EQ(Fake().calls, Lines({})) << c.what;
            EXPECT_EQ(moviePlayer.Movie(), playing) << c.what;
            EXPECT_STREQ(CurrentMovieName, "fake.bik") << c.what;
            EXPECT_TRUE(uiActivity.paused) << c.what;
        }
        EXPECT_EQ(uiActivity.modalUiOpen, c.modal) << c.what;
    }
}

TEST_F(PlayerWindowTest, DropRefusedOnceAModalDialogOpensDuringTheDrag) {
    OpenFakeMovie(64, 32);
    std::vector<std::string> one = {"C:\\late.bik"};
    TestData data(&one);
    POINTL at = {10, 10};
    DWORD effect = allEffects;
    movieDropTarget.DragEnter(&data, MK_LBUTTON, at, &effect);
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_COPY);
    // The dialog opens after DragEnter has accepted the files, so DragOver has to ask for the
    // modal state again and not repeat the first answer.
    uiActivity.modalUiOpen = true;
    effect = allEffects;
    movieDropTarget.DragOver(MK_LBUTTON, at, &effect);
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_NONE);
    // Only a move offered: never taken, the source would delete the movie.
    uiActivity.modalUiOpen = false;
    effect = DROPEFFECT_MOVE;
    movieDropTarget.Drop(&data, 0, at, &effect);
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_NONE);
    EXPECT_STREQ(CurrentMovieName, "fake.bik");
}

TEST_F(PlayerWindowTest, DroppedFileThatIsNoMovieFailsAsAChosenOne) {
    OpenFakeMovie(64, 32);
    RECT before = WindowRect(mainWindow);
    Fake().calls.clear();
    Fake().openFails = true;
    std::vector<std::string> one = {"C:\\notes.txt"};
    TestData data(&one);
    POINTL at = {10, 10};
    DWORD effect = allEffects;
    movieDropTarget.DragEnter(&data, MK_LBUTTON, at, &effect);
    effect = allEffects;
    EXPECT_EQ(movieDropTarget.Drop(&data, 0, at, &effect), S_OK);
    // The file was taken; opening it failed as a bad file chosen in the chooser does.
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_COPY);
    // The old movie was closed before the new file was tried, so the failure leaves none open.
    EXPECT_EQ(Fake().calls, Lines({"BinkClose", "BinkOpen 134217728"}));
    EXPECT_EQ(moviePlayer.Movie(), nullptr);
    EXPECT_STREQ(CurrentMovieName, "");
    EXPECT_EQ(Text(WindowRect(mainWindow)), Text(before));
    // Its message box waits for the window's next message (shown by the test above).
    MSG told;
    // Taking the message out of the queue also matters for the end of the test: the flush in
    // TearDown would otherwise dispatch it and open a message box that nobody closes.
    EXPECT_TRUE(PeekMessageA(&told, mainWindow, OpenFailedMessage, OpenFailedMessage, PM_REMOVE));
}

} // namespace
