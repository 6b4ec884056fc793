// The control panel in-process under Wine: dialog 129 created with a main window as owner, driven
// with messages the way the dialog manager and the controls send them.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <string>
#include <vector>
#include "PanelFakes.h"
#include "panel/ControlPanel.h"
#include "playback/MoviePlayer.h"
#include "shell/UiState.h"

namespace {

// Runs the message loop for at least one pass, even for 0 ms, so queued input, paints and timers
// reach the windows. IsDialogMessageA comes first, as in a real loop for a modeless dialog; a
// message it takes is already handled and must not be dispatched again.
void Pump(DWORD milliseconds) {
    DWORD end = GetTickCount() + milliseconds;
    do {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (panelWindow && IsDialogMessageA(panelWindow, &message)) continue;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        // The signed difference keeps the deadline right when the tick count wraps: with end just
        // past zero and the count still near 0xFFFFFFFF, the difference is negative and the loop
        // goes on.
        Sleep(5);
    } while ((LONG)(GetTickCount() - end) < 0);
}

HWND CreateMainWindow(DWORD style, int x, int y, int width, int height) {
    static bool registered = false;
    // A class name can be registered once per module, and the suite and the placement test both
    // come through here, so the static flag skips the second registration.
    if (!registered) {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "PanelTestMain";
        RegisterClassA(&windowClass);
        registered = true;
    }
    return CreateWindowExA(0, "PanelTestMain", "main", style, x, y, width, height, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// 32-bit top-down pixels of a bitmap, for comparing images by content.
std::vector<uint32_t> Pixels(HBITMAP bitmap) {
    BITMAP info = {};
    // A null or unusable handle gives an empty vector. Two such results compare equal, so a caller
    // that expects an image must also check the size.
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return {};
    BITMAPINFO header = {};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = info.bmWidth;
    // The negative height asks for top-down rows. At 32 bits a pixel rows have no padding, so
    // width times height elements hold exactly what GetDIBits writes, whatever depth the bitmap
    // itself has.
    header.bmiHeader.biHeight = -info.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> pixels((size_t)info.bmWidth * info.bmHeight);
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bitmap, 0, info.bmHeight, pixels.data(), &header, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    return pixels;
}

// Loads a bitmap of its own and deletes it after reading. A control showing the same resource
// holds a different handle, which is why the tests compare pixels and not handles.
std::vector<uint32_t> ResourcePixels(int id) {
    HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
    std::vector<uint32_t> pixels = Pixels(bitmap);
    DeleteObject(bitmap);
    return pixels;
}

// The handle stays in use by the button, so callers only read it and must not delete it.
HBITMAP ImageOf(int id) {
    return (HBITMAP)SendDlgItemMessageA(panelWindow, id, BM_GETIMAGE, IMAGE_BITMAP, 0);
}

LRESULT Position(int id) { return SendDlgItemMessageA(panelWindow, id, TBM_GETPOS, 0, 0); }

// TBM_SETPOS moves the thumb without notifying the parent, so this alone neither seeks nor sets
// the volume; a Scroll call has to follow for the panel to act.
void SetPosition(int id, int position) { SendDlgItemMessageA(panelWindow, id, TBM_SETPOS, TRUE, position); }

// Sent straight to the panel, so the handler has finished when this returns and no test has to
// wait for the real timer.
void Tick() { SendMessageA(panelWindow, WM_TIMER, 0, 0); }

// Mimics a trackbar's notification: the horizontal bar 1000 reports by WM_HSCROLL, the vertical
// one by WM_VSCROLL, with the bar's handle in lParam. The position half of wParam is left 0, so a
// handler has to ask the bar where it stands.
void Scroll(int id, int code) {
    UINT message = id == 1000 ? WM_HSCROLL : WM_VSCROLL;
    SendMessageA(panelWindow, message, MAKEWPARAM(code, 0), (LPARAM)GetDlgItem(panelWindow, id));
}

// BM_CLICK makes the button send its own BN_CLICKED to the panel, and the whole handling is over
// on return.
void Click(int id) { SendDlgItemMessageA(panelWindow, id, BM_CLICK, 0, 0); }

// One panel for the suite: hiding or destroying a window costs Wine seconds without a window
// manager, so each test starts from the panel's own initialisation instead of a new dialog.
class Panel : public testing::Test {
protected:
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        // The main window comes first because CreatePanel passes it as the dialog's owner.
        mainWindow = CreateMainWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50, 640, 480);
        PlayerWindow = mainWindow;
        CreatePanel(GetModuleHandleA(nullptr));
    }
    static void TearDownTestSuite() {
        // The panel goes before its owner: destroying an owner also destroys the windows it owns,
        // which would leave panelWindow naming a dead window.
        DestroyWindow(panelWindow);
        DestroyWindow(mainWindow);
        panelWindow = mainWindow = PlayerWindow = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(mainWindow);
        ASSERT_TRUE(panelWindow);
        CloseFakeMovie();
        // Fakes and UI state return to their defaults before WM_INITDIALOG is sent below, so the
        // panel initialises from default answers and not from what the previous test set.
        fakes = PanelFakes();
        uiActivity = UiActivity();
        // Earlier tests may have hidden, moved or resized the shared panel, so it is shown again
        // and put back on its first rectangle.
        if (!IsWindowVisible(panelWindow)) ShowWindow(panelWindow, SW_SHOWNORMAL);
        MoveWindow(panelWindow, panelInitialRect.left, panelInitialRect.top,
                   panelInitialRect.right - panelInitialRect.left,
                   panelInitialRect.bottom - panelInitialRect.top, TRUE);
        // Initialisation runs again on the same window for each test, so the panel's handler has
        // to bear repetition, for instance without adding its tooltips twice.
        SendMessageA(panelWindow, WM_INITDIALOG, 0, 0);
        Pump(10);
    }
    void TearDown() override { CloseFakeMovie(); }

    // Start-up's part: the panel made from its template, its first rectangle kept.
    static void CreatePanel(HINSTANCE bitmapModule) {
        // WM_INITDIALOG is handled inside CreateDialogParamA, so appInstance names the bitmap
        // module just for that call and then returns to the program. The template is taken from
        // the program in either case.
        appInstance = bitmapModule;
        panelWindow = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(129), mainWindow,
                                         ControlPanelProc, 0);
        appInstance = GetModuleHandleA(nullptr);
        GetWindowRect(panelWindow, &panelInitialRect);
        Pump(20);
    }
};

// ---- the template ----

// Bounded little-endian reader over the resource bytes.
struct TemplateReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool failed = false;

    // Joins bytes lowest first: CC 06 00 90 gives 0x900006CC. A read past the end returns 0,
    // leaves the offset where it was and sets failed, which nothing clears, so one check at the
    // end covers the whole walk.
    uint32_t Read(size_t bytes) {
        if (at + bytes > size) {
            failed = true;
            return 0;
        }
        uint32_t value = 0;
        for (size_t i = 0; i < bytes; ++i) value |= (uint32_t)data[at + i] << (8 * i);
        at += bytes;
        return value;
    }
    // A name or ordinal: "#n" for an ordinal, the text otherwise.
    std::string NameOrOrdinal() {
        uint32_t first = Read(2);
        if (first == 0xFFFF) return "#" + std::to_string(Read(2));
        std::string text;
        for (uint32_t c = first; c != 0 && !failed; c = Read(2)) text += c < 128 ? (char)c : '?';
        return text;
    }
    // Rounds the offset up to a multiple of four, counted from the start of the resource: 149
    // becomes 152 and 152 stays.
    void AlignDword() { at = (at + 3) & ~(size_t)3; }
};

// One control as the template should hold it; windowClass and text use NameOrOrdinal's form, so a
// predefined class appears as "#128".
struct TemplateItem {
    uint32_t id;
    std::string windowClass, text;
    uint32_t style;
    int x, y, cx, cy;
};

// Walks the raw resource field by field, with no window involved, so each read has to follow the
// order and width of the extended dialog format; one wrong width would shift everything after it.
TEST(PanelTemplate, Dialog129IsTheExtendedRussianTemplate) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceExA(module, (LPCSTR)RT_DIALOG, MAKEINTRESOURCEA(129),
                                     MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT));
    ASSERT_TRUE(resource) << "dialog 129 in Russian";
    TemplateReader r{(const uint8_t*)LockResource(LoadResource(module, resource)),
                     SizeofResource(module, resource)};
    EXPECT_EQ(r.Read(2), 1u) << "version";
    // This word tells the extended layout from the plain one, which has its style in the first
    // four bytes and no signature.
    EXPECT_EQ(r.Read(2), 0xFFFFu) << "extended signature";
    r.Read(4); // help id
    EXPECT_EQ(r.Read(4), 0u) << "extended style";
    EXPECT_EQ(r.Read(4), 0x900006CCu) << "style";
    uint32_t count = r.Read(2);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ((int16_t)r.Read(2), 0);
    EXPECT_EQ((int16_t)r.Read(2), 0);
    EXPECT_EQ((int16_t)r.Read(2), 308);
    EXPECT_EQ((int16_t)r.Read(2), 43);
    EXPECT_EQ(r.NameOrOrdinal(), "") << "menu";
    EXPECT_EQ(r.NameOrOrdinal(), "") << "class";
    EXPECT_EQ(r.NameOrOrdinal(), "") << "caption";
    // The font fields are present because the style contains DS_SETFONT (0x40); without that bit
    // the items would follow the caption directly.
    EXPECT_EQ(r.Read(2), 8u) << "points";
    EXPECT_EQ(r.Read(2), 400u) << "weight";
    EXPECT_EQ(r.Read(1), 0u) << "italic";
    EXPECT_EQ(r.Read(1), 1u) << "character set";
    EXPECT_EQ(r.NameOrOrdinal(), "MS Shell Dlg");

    // Items in template order. Class #128 is a button and #130 a static control, whose text #107
    // is the ordinal of its icon. The static's id is -1, read as 0xFFFFFFFF because ids take four
    // bytes here.
    const TemplateItem expected[] = {
        {1000, "msctls_trackbar32", "", 0x50010024, 4, 19, 252, 14},
        {1001, "msctls_trackbar32", "", 0x50010032, 258, 4, 15, 30},
        {0xFFFFFFFF, "#130", "#107", 0x50000803, 276, 9, 20, 20},
        {1004, "#128", "Button1", 0x5001C080, 7, 4, 30, 14},
        {1005, "#128", "Button1", 0x5001C080, 42, 4, 30, 14},
        {1006, "#128", "Button1", 0x5001C080, 77, 4, 30, 14},
        {1007, "#128", "Button1", 0x5001C080, 112, 4, 30, 14},
    };
    // The count comes from the resource and its check above does not stop the test, so the loop is
    // also held to the seven expected entries.
    for (uint32_t i = 0; i < count && i < 7 && !r.failed; ++i) {
        const TemplateItem& want = expected[i];
        // Each item starts on a four-byte boundary, while the strings and creation data before it
        // can end anywhere.
        r.AlignDword();
        r.Read(4); // help id
        EXPECT_EQ(r.Read(4), 0u) << "item " << i << " extended style";
        EXPECT_EQ(r.Read(4), want.style) << "item " << i;
        EXPECT_EQ((int16_t)r.Read(2), want.x) << "item " << i;
        EXPECT_EQ((int16_t)r.Read(2), want.y) << "item " << i;
        EXPECT_EQ((int16_t)r.Read(2), want.cx) << "item " << i;
        EXPECT_EQ((int16_t)r.Read(2), want.cy) << "item " << i;
        EXPECT_EQ(r.Read(4), want.id) << "item " << i;
        EXPECT_EQ(r.NameOrOrdinal(), want.windowClass) << "item " << i;
        EXPECT_EQ(r.NameOrOrdinal(), want.text) << "item " << i;
        // Read moves past the length word first, then the length is added, so the offset lands
        // after the data. A length that runs past the end shows up as a failed read at the next
        // item.
        r.at += r.Read(2); // creation data
    }
    EXPECT_FALSE(r.failed) << "template ends early";
}

TEST(PanelTemplate, ButtonBitmaps) {
    HMODULE module = GetModuleHandleA(nullptr);
    const struct {
        int id, bits;
    } bitmaps[] = {{132, 24}, {133, 4}, {134, 4}, {137, 4}, {138, 4}};
    for (const auto& b : bitmaps) {
        HRSRC resource = FindResourceExA(module, (LPCSTR)RT_BITMAP, MAKEINTRESOURCEA(b.id),
                                         MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT));
        ASSERT_TRUE(resource) << b.id;
        ASSERT_GE(SizeofResource(module, resource), sizeof(BITMAPINFOHEADER));
        // A bitmap resource has no file header and begins with BITMAPINFOHEADER, so width, height
        // and depth can be read in place once the size is known to cover it.
        const BITMAPINFOHEADER* header = (const BITMAPINFOHEADER*)LockResource(LoadResource(module, resource));
        EXPECT_EQ(header->biWidth, 30) << b.id;
        EXPECT_EQ(header->biHeight, 14) << b.id;
        EXPECT_EQ(header->biBitCount, b.bits) << b.id;
    }
}

// ---- creation ----

TEST_F(Panel, CreatedVisibleOwnedByTheMainWindow) {
    EXPECT_EQ(GetWindow(panelWindow, GW_OWNER), mainWindow);
    EXPECT_TRUE(IsWindowVisible(panelWindow));
    // WS_CAPTION is two bits, so comparing the masked style with WS_POPUP alone proves both that
    // the panel is a popup and that neither caption bit is set.
    EXPECT_EQ(GetWindowLongA(panelWindow, GWL_STYLE) & (WS_POPUP | WS_CAPTION), WS_POPUP);

    const struct {
        int id;
        const char* windowClass;
        DWORD style;
    } controls[] = {
        {1000, "msctls_trackbar32", 0x50010024}, {1001, "msctls_trackbar32", 0x50010032},
        {1004, "Button", 0x5001C080},            {1005, "Button", 0x5001C080},
        {1006, "Button", 0x5001C080},            {1007, "Button", 0x5001C080},
    };
    for (const auto& c : controls) {
        HWND control = GetDlgItem(panelWindow, c.id);
        ASSERT_TRUE(control) << c.id;
        char name[64] = "";
        GetClassNameA(control, name, sizeof name);
        EXPECT_STRCASEEQ(name, c.windowClass) << c.id;
        EXPECT_EQ((DWORD)GetWindowLongA(control, GWL_STYLE), c.style) << c.id;
    }
    // The icon carries the template's id -1. Its style 0x50000803 masked to the low five bits is
    // 3, SS_ICON.
    HWND icon = GetDlgItem(panelWindow, -1);
    ASSERT_TRUE(icon);
    EXPECT_EQ(GetWindowLongA(icon, GWL_STYLE) & SS_TYPEMASK, SS_ICON);

    EXPECT_EQ(SendDlgItemMessageA(panelWindow, 1000, TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(SendDlgItemMessageA(panelWindow, 1000, TBM_GETRANGEMAX, 0, 0), 99);
    EXPECT_EQ(SendDlgItemMessageA(panelWindow, 1001, TBM_GETRANGEMIN, 0, 0), 0);
    // 16383 is 0xFFFF >> 2, so one step of the volume bar stands for four steps of a 16-bit
    // channel volume.
    EXPECT_EQ(SendDlgItemMessageA(panelWindow, 1001, TBM_GETRANGEMAX, 0, 0), 16383);
}

TEST_F(Panel, ButtonsShowTheirBitmaps) {
    const struct {
        int button, bitmap;
    } images[] = {{1004, 132}, {1005, 133}, {1006, 137}, {1007, 138}};
    for (const auto& image : images) {
        std::vector<uint32_t> want = ResourcePixels(image.bitmap);
        // Checked before the comparison because a bitmap that failed to load would give an empty
        // vector, equal to that of a button without an image.
        ASSERT_EQ(want.size(), 30u * 14u);
        EXPECT_EQ(Pixels(ImageOf(image.button)), want) << image.button;
    }
    EXPECT_EQ(playButton, GetDlgItem(panelWindow, 1004));
    // The pause image is loaded at initialisation too, though the play button starts out with the
    // play image.
    EXPECT_EQ(Pixels(pauseBitmap), ResourcePixels(134));
}

TEST_F(Panel, MissingBitmapsLeaveTheButtonsWithoutImages) {
    // CreatePanel overwrites panelWindow and panelInitialRect. Both are kept here and put back at
    // the end, since the following tests' SetUp works on the suite's panel.
    HWND suitePanel = panelWindow;
    RECT suiteRect = panelInitialRect;
    // Cleared so that the check below shows whether this creation sets it, instead of finding the
    // suite panel's button.
    playButton = nullptr;
    // A module without the bitmaps: the template still comes from the program.
    CreatePanel(GetModuleHandleA("kernel32.dll"));
    ASSERT_TRUE(panelWindow);
    EXPECT_EQ(playButton, nullptr);
    for (int id = 1004; id <= 1007; ++id) EXPECT_EQ(ImageOf(id), nullptr) << id;

    OpenFakeMovie(100, 40);
    Click(1004);
    EXPECT_TRUE(uiActivity.paused);
    EXPECT_EQ(ImageOf(1004), nullptr);
    Click(1005);
    EXPECT_EQ(fakes.gotos, std::vector<uint32_t>{0});
    // The bars still follow the movie.
    Tick();
    // After the stop the movie stands on frame 1 of 100, which puts the bar at 1 and not at 0.
    EXPECT_EQ(Position(1000), 1);

    DestroyWindow(panelWindow);
    panelWindow = suitePanel;
    panelInitialRect = suiteRect;
}

// ---- the timer ----

TEST_F(Panel, TickMovesTheSeekBarWithTheMovie) {
    // The expected position is the current frame over the frame count in percent, cut to a whole
    // number: 2 of 3 is 66.67, so 66. 57 of 100 comes out as 56.99... and becomes 56; 100 of 100
    // is past the bar's range and ends at 99.
    const struct {
        uint32_t frames, next;
        int position;
    } cases[] = {
        {0, 0, 0},     // no movie
        {100, 57, 56}, // just below 57 in double precision
        {100, 100, 99}, // the last frame: the bar's end
        {3, 2, 66},
        {100, 1, 1},
    };
    for (const auto& c : cases) {
        if (c.frames) OpenFakeMovie(c.frames, c.next);
        else CloseFakeMovie();
        // Starts from 40, which no case expects, so a tick that leaves the bar alone fails, also
        // in the case without a movie.
        SetPosition(1000, 40);
        Tick();
        EXPECT_EQ(Position(1000), c.position) << c.next << " of " << c.frames;
    }
}

TEST_F(Panel, TheTimerRunsTwiceASecond) {
    OpenFakeMovie(100, 30);
    fakes.volume = 0x20002000;
    // Uses the panel's real timer: 1200 ms leaves room for two half-second ticks, and the 700 ms
    // further down for at least one more. Volume 0x2000 is 0x800 steps of the bar, hence 16383 -
    // 0x800.
    Pump(1200);
    EXPECT_EQ(Position(1000), 30);
    EXPECT_EQ(Position(1001), 16383 - 0x800);
    fakes.movie.currentFrame = 70;
    Pump(700);
    EXPECT_EQ(Position(1000), 70);
}

TEST_F(Panel, VolumeBarShowsTheLouderChannel) {
    // The bar is upside down, 0 being loudest: position = 16383 - (louder channel >> 2). For
    // 0x40008000 the louder channel is 0x8000, so 16383 - 8192 = 8191, and swapping the channels
    // gives the same.
    const struct {
        uint32_t volume;
        int position;
    } cases[] = {
        {0xFFFFFFFF, 0}, {0, 16383}, {0x40008000, 8191}, {0x80004000, 8191}, {0xFFFF0000, 0},
    };
    for (const auto& c : cases) {
        fakes.volume = c.volume;
        Tick();
        EXPECT_EQ(Position(1001), c.position) << std::hex << c.volume;
    }
}

TEST_F(Panel, UnreadableVolumeLeavesTheBarWhereItIs) {
    // At creation the volume bar starts at the top, the loudest.
    HWND suitePanel = panelWindow;
    RECT suiteRect = panelInitialRect;
    // Set before a second panel is created, because the suite's panel went through initialisation
    // with readable volume. The call count checked below proves that the read was tried.
    fakes.volumeReadable = false;
    CreatePanel(GetModuleHandleA(nullptr));
    ASSERT_TRUE(panelWindow);
    EXPECT_GT(fakes.getVolumeCalls, 0);
    EXPECT_EQ(Position(1001), 0);
    SetPosition(1001, 1234);
    Tick();
    EXPECT_EQ(Position(1001), 1234);

    DestroyWindow(panelWindow);
    panelWindow = suitePanel;
    panelInitialRect = suiteRect;
}

TEST_F(Panel, DraggingEitherBarFreezesBoth) {
    for (int bar : {1000, 1001}) {
        for (int code : {TB_PAGEDOWN, TB_THUMBTRACK}) {
            OpenFakeMovie(100, 10);
            fakes.volume = 0xFFFFFFFF;
            // This tick puts the bars at 10 and 0, the values that must survive the next tick,
            // when movie and volume have changed but a drag is on.
            Tick();
            Scroll(bar, code);
            fakes.movie.currentFrame = 80;
            fakes.volume = 0;
            Tick();
            EXPECT_EQ(Position(1000), 10) << bar << " code " << code;
            EXPECT_EQ(Position(1001), 0) << bar << " code " << code;
            // Letting go of the bar ends the drag; the seek bar seeks to where it is.
            Scroll(bar, TB_ENDTRACK);
            // Letting go of the seek bar seeks and may change the current frame, so 80 is set
            // again; the tick then shows that following has resumed.
            fakes.movie.currentFrame = 80;
            Tick();
            EXPECT_EQ(Position(1000), 80) << bar << " code " << code;
            EXPECT_EQ(Position(1001), 16383) << bar << " code " << code;
        }
    }
    // Other codes start no drag.
    for (int code : {TB_LINEUP, TB_LINEDOWN, TB_PAGEUP, TB_THUMBPOSITION, TB_TOP, TB_BOTTOM}) {
        OpenFakeMovie(100, 10);
        Scroll(1000, code);
        // A different frame for each code, from 20 to 27, so a bar stuck at an earlier code's
        // position is noticed. They stay below 29, which rounding would turn into 28.
        fakes.movie.currentFrame = 20 + code;
        Tick();
        EXPECT_EQ(Position(1000), 20 + code) << code;
    }
}

// ---- letting go of a bar ----

TEST_F(Panel, LettingGoOfTheSeekBarSeeks) {
    // The frame is position * 0.01 * frame count, cut to a whole number: 99 of 200 frames gives
    // 198, and 50 of 3 frames gives 1.5, so 1. Together with the percentages of the tick, this
    // means a seek need not bring the bar back to exactly the same place.
    const struct {
        uint32_t frames;
        int position;
        uint32_t frame;
    } cases[] = {
        {0, 50, 0}, // no movie: Goto(0), which does nothing
        {100, 0, 0},
        {200, 99, 198},
        {3, 50, 1},
        {100, 29, 28}, // 29 * 0.01 * 100 is just below 29
    };
    for (const auto& c : cases) {
        if (c.frames) OpenFakeMovie(c.frames, 1);
        else CloseFakeMovie();
        fakes.gotos.clear();
        SetPosition(1000, c.position);
        Scroll(1000, TB_ENDTRACK);
        EXPECT_EQ(fakes.gotos, std::vector<uint32_t>{c.frame}) << c.position << " of " << c.frames;
    }
}

TEST_F(Panel, SeekBarKeysSeekThroughTheTrackbarsOwnNotifications) {
    OpenFakeMovie(100, 1);
    HWND seekBar = GetDlgItem(panelWindow, 1000);
    SendMessageA(seekBar, WM_KEYDOWN, VK_END, 0);
    SendMessageA(seekBar, WM_KEYUP, VK_END, 0);
    // The End key moves the thumb to 99 and reports TB_BOTTOM; releasing it reports TB_ENDTRACK. A
    // single Goto shows that only the release seeks.
    EXPECT_EQ(fakes.gotos, std::vector<uint32_t>{99});
}

TEST_F(Panel, ScrollsFromOtherSendersAreIgnored) {
    OpenFakeMovie(100, 1);
    SetPosition(1000, 50);
    SetPosition(1001, 50);
    // Each message names either the other bar or no control at all, as a window's own scroll bar
    // would. The handler must match message and sender before it seeks, sets the volume or starts
    // a drag.
    SendMessageA(panelWindow, WM_HSCROLL, TB_ENDTRACK, (LPARAM)GetDlgItem(panelWindow, 1001));
    SendMessageA(panelWindow, WM_HSCROLL, TB_THUMBTRACK, 0);
    SendMessageA(panelWindow, WM_VSCROLL, TB_ENDTRACK, (LPARAM)GetDlgItem(panelWindow, 1000));
    SendMessageA(panelWindow, WM_VSCROLL, TB_THUMBTRACK, 0);
    EXPECT_TRUE(fakes.gotos.empty());
    EXPECT_TRUE(fakes.volumesSet.empty());
    fakes.movie.currentFrame = 70;
    Tick();
    EXPECT_EQ(Position(1000), 70) << "no drag started";
}

TEST_F(Panel, LettingGoOfTheVolumeBarSetsBothChannels) {
    const struct {
        int position;
        uint32_t volume;
    } cases[] = {{0, 0xFFFCFFFC}, {16383, 0}, {8191, 0x80008000}};
    for (const auto& c : cases) {
        fakes.volumesSet.clear();
        SetPosition(1001, c.position);
        Scroll(1001, TB_ENDTRACK);
        EXPECT_EQ(fakes.volumesSet, std::vector<uint32_t>{c.volume}) << c.position;
    }
    // Uneven channels read as the louder one, and the next change evens them out.
    fakes.volume = 0x40008000;
    Tick();
    EXPECT_EQ(Position(1001), 8191);
    fakes.volumesSet.clear();
    // Home takes the thumb to position 0, the loudest, and the key's release sets the volume.
    SendMessageA(GetDlgItem(panelWindow, 1001), WM_KEYDOWN, VK_HOME, 0);
    SendMessageA(GetDlgItem(panelWindow, 1001), WM_KEYUP, VK_HOME, 0);
    EXPECT_EQ(fakes.volumesSet, std::vector<uint32_t>{0xFFFCFFFC});
}

// ---- buttons ----

TEST_F(Panel, PlayPauseFlipsTheFlagAndTheImage) {
    const std::vector<uint32_t> play = ResourcePixels(132), pause = ResourcePixels(134);
    OpenFakeMovie(100, 5);
    HBINK movie = moviePlayer.Movie();
    Click(1004);
    EXPECT_TRUE(uiActivity.paused);
    // The image shows what the next click would do: play while paused, pause while running.
    EXPECT_EQ(Pixels(ImageOf(1004)), play);
    Click(1004);
    EXPECT_FALSE(uiActivity.paused);
    EXPECT_EQ(Pixels(ImageOf(1004)), pause);
    std::vector<std::pair<HBINK, int32_t>> calls = {{movie, 1}, {movie, 0}};
    EXPECT_EQ(fakes.pauses, calls);

    // Without a movie only the flag and the image change.
    CloseFakeMovie();
    // Emptied after the movie is closed, so the final check covers just the two clicks made
    // without one.
    fakes.pauses.clear();
    Click(1004);
    EXPECT_TRUE(uiActivity.paused);
    EXPECT_EQ(Pixels(ImageOf(1004)), play);
    Click(1004);
    EXPECT_FALSE(uiActivity.paused);
    EXPECT_EQ(Pixels(ImageOf(1004)), pause);
    EXPECT_TRUE(fakes.pauses.empty());
}

TEST_F(Panel, StopPausesAndGoesToTheFirstFrame) {
    OpenFakeMovie(100, 57);
    HBINK movie = moviePlayer.Movie();
    // Makes sure the movie is running, so the paused flag and the play image below come from the
    // stop button. Only the last pause call is compared, so one recorded here does not matter.
    SetPaused(false);
    Click(1005);
    EXPECT_TRUE(uiActivity.paused);
    EXPECT_EQ(fakes.gotos, std::vector<uint32_t>{0});
    EXPECT_EQ(fakes.pauses.back(), std::make_pair(movie, 1));
    EXPECT_EQ(Pixels(ImageOf(1004)), ResourcePixels(132));
    Tick();
    EXPECT_EQ(Position(1000), 1);
    Click(1004);
    EXPECT_FALSE(uiActivity.paused);
    EXPECT_EQ(fakes.pauses.back(), std::make_pair(movie, 0));
}

TEST_F(Panel, OnlyClicksActOnTheButtons) {
    OpenFakeMovie(100, 5);
    for (int id = 1004; id <= 1007; ++id) {
        // The buttons have BS_NOTIFY (0x4000 in their style), so they really send these codes as
        // the focus moves or on a double click. A handler looking at the id alone would stop the
        // movie when its button merely got the focus.
        for (int code : {BN_SETFOCUS, BN_KILLFOCUS, BN_DOUBLECLICKED}) {
            SendMessageA(panelWindow, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)GetDlgItem(panelWindow, id));
        }
    }
    EXPECT_FALSE(uiActivity.paused);
    EXPECT_TRUE(fakes.pauses.empty());
    EXPECT_TRUE(fakes.gotos.empty());
    EXPECT_EQ(fakes.chooserRuns, 0);
    EXPECT_EQ(fakes.conversionRuns, 0);
}

TEST_F(Panel, OpenDisablesThePanelAroundTheChooser) {
    Click(1006);
    EXPECT_EQ(fakes.chooserRuns, 1);
    // The flag is read while the chooser runs; afterwards the panel must be enabled again, or it
    // would take no more input.
    EXPECT_FALSE(fakes.panelEnabledInChooser);
    EXPECT_TRUE(IsWindowEnabled(panelWindow));
}

TEST_F(Panel, ConvertRunsTheConversionDialogModally) {
    Click(1007);
    EXPECT_EQ(fakes.conversionRuns, 1);
    EXPECT_FALSE(fakes.panelEnabledInConversion);
    EXPECT_TRUE(fakes.modalInConversion);
    // The conversion dialog belongs to the player's window and not to the panel, which is disabled
    // meanwhile. modalUiOpen has to be set during the run and cleared after it.
    EXPECT_EQ(fakes.conversionOwner, PlayerWindow);
    EXPECT_TRUE(IsWindowEnabled(panelWindow));
    EXPECT_FALSE(uiActivity.modalUiOpen);
}

TEST_F(Panel, EnterAndEscHideThePanelButItStillCountsAsShown) {
    for (int id : {IDOK, IDCANCEL}) {
        ShowWindow(panelWindow, SW_SHOWNORMAL);
        uiActivity.panelVisible = true;
        SendMessageA(panelWindow, WM_COMMAND, MAKEWPARAM(id, 0), 0);
        EXPECT_FALSE(IsWindowVisible(panelWindow)) << id;
        EXPECT_TRUE(uiActivity.panelVisible) << id;
    }
    // The keys themselves, through the dialog manager.
    for (UINT key : {VK_ESCAPE, VK_RETURN}) {
        ShowWindow(panelWindow, SW_SHOWNORMAL);
        HWND seekBar = GetDlgItem(panelWindow, 1000);
        SetFocus(seekBar);
        // Posted, not sent, so that Pump hands it to IsDialogMessageA, which turns Escape into
        // IDCANCEL and Enter into IDOK. The focus is on the seek bar because on a push button
        // Enter could press that button instead.
        PostMessageA(seekBar, WM_KEYDOWN, key, 0);
        Pump(50);
        EXPECT_FALSE(IsWindowVisible(panelWindow)) << key;
    }
}

// ---- placement ----

TEST_F(Panel, PlacePanelFollowsTheMainWindow) {
    const int cx = GetSystemMetrics(SM_CXDLGFRAME), cy = GetSystemMetrics(SM_CYDLGFRAME);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT initial = panelInitialRect;
    const int h = initial.bottom - initial.top, leastWidth = initial.right - initial.left;
    ASSERT_GT(h, 0);
    // The narrow window is 200 wide, so this guarantees that the panel's least width applies in
    // that case.
    ASSERT_GT(leastWidth, 200);

    enum Form { normal, narrow, wholeScreen, minimised };
    const struct {
        const char* what;
        Form form;
    } cases[] = {{"normal", normal}, {"narrow", narrow}, {"whole screen", wholeScreen}, {"minimised", minimised}};
    // One window taken through the four forms; the panel is hidden before the first (to see
    // PlacePanel show it) and before the minimised one (to see it stay hidden).
    HWND main = CreateMainWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50, 640, 480);
    ASSERT_TRUE(main);
    for (const auto& c : cases) {
        if (c.form == normal) MoveWindow(main, 100, 50, 640, 480, TRUE);
        if (c.form == narrow) MoveWindow(main, 200, 100, 200, 200, TRUE);
        if (c.form == wholeScreen) {
            SetWindowLongA(main, GWL_STYLE, WS_POPUP | WS_VISIBLE);
            // A style changed with SetWindowLongA reaches the frame only with SWP_FRAMECHANGED;
            // without it the old borders would stay in the window's measurements.
            SetWindowPos(main, HWND_TOP, 0, 0, screenWidth, screenHeight, SWP_FRAMECHANGED);
        }
        if (c.form == minimised) ShowWindow(main, SW_MINIMIZE);
        Pump(20);
        RECT m;
        GetWindowRect(main, &m);
        if (c.form == normal || c.form == minimised) ShowWindow(panelWindow, SW_HIDE);
        // Cleared each time so the check at the end shows PlacePanel setting it, even for the
        // minimised window, where the panel stays hidden.
        uiActivity.panelVisible = false;

        PlacePanel(main);

        RECT p;
        GetWindowRect(panelWindow, &p);
        switch (c.form) {
        case normal:
            // The panel sits right below the window, at 50 + 480 = 530, and is inset by a dialog
            // frame on both sides.
            EXPECT_EQ(p.left, 100 + cx);
            EXPECT_EQ(p.top, 530);
            EXPECT_EQ(p.right - p.left, 640 - 2 * cx);
            break;
        case narrow:
            EXPECT_EQ(p.left, 200 + cx);
            EXPECT_EQ(p.top, 300);
            EXPECT_EQ(p.right - p.left, leastWidth);
            break;
        case wholeScreen:
            // Lies over the window's bottom, raised by the dialog frame.
            EXPECT_EQ(p.left, cx);
            EXPECT_EQ(p.top, screenHeight - h - cy);
            EXPECT_EQ(p.right - p.left, screenWidth - 2 * cx);
            break;
        case minimised:
            EXPECT_LT(m.left, -30) << "a minimised window's corner is off screen";
            EXPECT_EQ(p.left, m.left + cx);
            break;
        }
        EXPECT_EQ(p.bottom - p.top, h) << c.what;
        EXPECT_EQ(IsWindowVisible(panelWindow) != FALSE, c.form != minimised) << c.what;
        EXPECT_TRUE(uiActivity.panelVisible) << c.what;
    }
    DestroyWindow(main);
}

// The volume keys' calls: the wave-out volume in both channels, the bar following; where the
// volume cannot be read (Wine), the bar's own setting is the volume.
TEST_F(Panel, PlayerVolumeSetsBothChannelsAndTheBarFollows) {
    SetPlayerVolume(0x7FFF);
    ASSERT_FALSE(fakes.volumesSet.empty());
    EXPECT_EQ(fakes.volumesSet.back(), 0x7FFF7FFFu);
    // 0x7FFF >> 2 is 8191, so the bar goes to 8192.
    EXPECT_EQ(Position(1001), 16383 - (0x7FFF >> 2));
    fakes.volume = 0x12344000; // the louder channel counts
    EXPECT_EQ(PlayerVolume(), 0x4000);
    fakes.volumeReadable = false;
    SetPlayerVolume(0xBFFF);
    EXPECT_EQ(PlayerVolume(), (16383 - Position(1001)) * 4);
    // The bar keeps 14 of the 16 bits: 0xBFFF puts it at 4096, which reads back as 12287 * 4 =
    // 0xBFFC. Only the upper 14 bits can be compared.
    EXPECT_EQ(PlayerVolume() >> 2, 0xBFFF >> 2);
    SetPlayerVolume(0);
    EXPECT_EQ(Position(1001), 16383);
    EXPECT_EQ(PlayerVolume(), 0);
}

// The tooltip window the panel owns, or null.
BOOL CALLBACK FindPanelTips(HWND window, LPARAM found) {
    char cls[64] = "";
    GetClassNameA(window, cls, sizeof cls);
    // lstrcmpiA returns non-zero for a different class. The owner is tested as well because other
    // windows of the thread can have tooltips; TRUE goes on with the search and FALSE ends it at
    // the first match.
    if (lstrcmpiA(cls, TOOLTIPS_CLASSA) || GetWindow(window, GW_OWNER) != panelWindow) return TRUE;
    *(HWND*)found = window;
    return FALSE;
}

TEST_F(Panel, TooltipsNameWhatEachControlDoesAndItsKeys) {
    HWND tips = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindPanelTips, (LPARAM)&tips);
    ASSERT_TRUE(tips) << "no tooltip window owned by the panel";
    // Initialised again (as every test here does), the panel keeps its one set of tools.
    EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), 6);
    // Windows-1251 bytes, written out so the test does not share the program's conversion.
    const struct {
        int id;
        const char* text;
    } expected[] = {
        {1000, "\xCF\xEE\xE7\xE8\xF6\xE8\xFF \xE2 \xF4\xE8\xEB\xFC\xEC\xE5 (\xC2\xEB\xE5\xE2\xEE / "
               "\xC2\xEF\xF0\xE0\xE2\xEE: 5 \xF1\xE5\xEA\xF3\xED\xE4, Home: \xED\xE0\xF7\xE0\xEB\xEE, "
               "\xE7\xE0\xEF\xFF\xF2\xE0\xFF / \xF2\xEE\xF7\xEA\xE0: \xEA\xE0\xE4\xF0)"},
        {1001, "\xC3\xF0\xEE\xEC\xEA\xEE\xF1\xF2\xFC (\xC2\xE2\xE5\xF0\xF5 / \xC2\xED\xE8\xE7: \xED\xE0 "
               "1/16, M: \xE1\xE5\xE7 \xE7\xE2\xF3\xEA\xE0)"},
        {1004, "\xCF\xE0\xF3\xE7\xE0 / \xE2\xEE\xF1\xEF\xF0\xEE\xE8\xE7\xE2\xE5\xE4\xE5\xED\xE8\xE5 "
               "(\xCF\xF0\xEE\xE1\xE5\xEB)"},
        {1005, "\xD1\xF2\xEE\xEF: \xEA \xEF\xE5\xF0\xE2\xEE\xEC\xF3 \xEA\xE0\xE4\xF0\xF3"},
        {1006, "\xCE\xF2\xEA\xF0\xFB\xF2\xFC \xF4\xE0\xE9\xEB (Page Down / Page Up: "
               "\xF1\xEB\xE5\xE4\xF3\xFE\xF9\xE8\xE9 / \xEF\xF0\xE5\xE4\xFB\xE4\xF3\xF9\xE8\xE9 \xE2 "
               "\xEF\xE0\xEF\xEA\xE5)"},
        {1007, "\xCF\xF0\xE5\xEE\xE1\xF0\xE0\xE7\xEE\xE2\xE0\xF2\xFC \xE2 avi"},
    };
    for (const auto& e : expected) {
        char text[256] = "";
        TOOLINFOA tool = {};
        // The shorter first-version size is accepted by both old and new common controls, while
        // the full structure size is refused by the old ones.
        tool.cbSize = TTTOOLINFOA_V1_SIZE;
        tool.hwnd = panelWindow;
        // A tool is found by its window and id together, and here the id is the control's handle.
        // If none matches, text stays empty and the comparison fails.
        tool.uId = (UINT_PTR)GetDlgItem(panelWindow, e.id);
        tool.lpszText = text;
        SendMessageA(tips, TTM_GETTEXTA, sizeof text, (LPARAM)&tool);
        EXPECT_STREQ(text, e.text) << e.id;
    }
}

} // namespace
