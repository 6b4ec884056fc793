// Dialog 106 as the resource compiler stored it: the extended template's style, size, font,
// caption and every control in tab order, read back from this program's own resources.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Walks a DLGTEMPLATEEX, bounded by the resource's size.
struct TemplateReader {
    // Borrowed from the module's mapped resource and not freed here. Offsets count from the start
    // of the template.
    const uint8_t* bytes;
    size_t size;
    size_t at = 0;
    // Sticky: nothing clears it, so a caller can read a run of fields and check once at the end.
    bool bad = false;

    // Copies width bytes into the low end of a zeroed 32-bit value, which suits little-endian
    // data; width may be at most 4. A read that would pass the end returns 0 and leaves the
    // position where it was.
    uint32_t Read(size_t width) {
        if (at + width > size) {
            bad = true;
            return 0;
        }
        uint32_t v = 0;
        memcpy(&v, bytes + at, width);
        at += width;
        return v;
    }
    uint16_t Word() { return static_cast<uint16_t>(Read(2)); }
    uint32_t Dword() { return Read(4); }
    int16_t Short() { return static_cast<int16_t>(Read(2)); }
    // A string or an ordinal (0xFFFF, value): ordinals come back as "#value".
    std::string NameOrOrdinal() {
        uint16_t first = Word();
        // 0xFFFF followed by 0x0080 comes back as "#128". A lone zero word, which marks an absent
        // entry, comes back as an empty string.
        if (first == 0xFFFF) return "#" + std::to_string(Word());
        std::string text;
        // Ends at the terminating zero or when the data runs out. Characters outside ASCII become
        // '?', so a comparison can't tell them apart.
        for (uint16_t c = first; c != 0 && !bad; c = Word())
            text += static_cast<char>(c < 0x80 ? c : '?');
        return text;
    }
    // Rounds up to a multiple of 4 and leaves a multiple alone: 61 becomes 64, 64 stays 64.
    void AlignDword() { at = (at + 3) & ~static_cast<size_t>(3); }
};

struct Control {
    uint32_t style;
    int16_t x, y, cx, cy;
    uint32_t id;
    std::string windowClass, text;
};

// Window class names ignore case, so they are compared in lower case; ordinals such as "#128" pass
// through unchanged.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

TEST(ConversionDialogTemplate, LayoutStylesAndControlsInTabOrder) {
    HMODULE module = GetModuleHandleA(nullptr);
    // Type 5 is RT_DIALOG.
    HRSRC found = FindResourceExA(module, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(106),
                                  MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT));
    ASSERT_NE(found, nullptr) << "dialog 106 in Russian";
    TemplateReader r{static_cast<const uint8_t*>(LockResource(LoadResource(module, found))),
                     SizeofResource(module, found)};
    ASSERT_NE(r.bytes, nullptr);

    EXPECT_EQ(r.Word(), 1);      // version
    EXPECT_EQ(r.Word(), 0xFFFF); // extended template
    r.Dword();                   // help id
    EXPECT_EQ(r.Dword(), 0u);    // extended style
    const uint32_t style = r.Dword();
    const uint32_t wanted = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_SHELLFONT;
    EXPECT_EQ(style & wanted, wanted) << std::hex << style;
    EXPECT_EQ(style & (WS_CHILD | WS_DISABLED), 0u) << std::hex << style;
    // Stored ahead of the dialog's rectangle, so it must be read here although only the control
    // loop uses it.
    const uint16_t count = r.Word();
    EXPECT_EQ(r.Short(), 0);
    EXPECT_EQ(r.Short(), 0);
    EXPECT_EQ(r.Short(), 210);
    EXPECT_EQ(r.Short(), 154);
    EXPECT_EQ(r.NameOrOrdinal(), ""); // no menu
    EXPECT_EQ(r.NameOrOrdinal(), ""); // standard dialog class
    EXPECT_EQ(r.NameOrOrdinal(), "bik -> avi");
    // The font fields from here to the typeface exist only because DS_SHELLFONT includes
    // DS_SETFONT. Without that bit the controls would follow the caption directly and every later
    // read would be shifted.
    EXPECT_EQ(r.Word(), 8); // points
    r.Word();               // weight
    r.Word();               // italic, character set
    EXPECT_EQ(r.NameOrOrdinal(), "MS Shell Dlg");

    std::vector<Control> controls;
    for (uint16_t i = 0; i < count && !r.bad; i++) {
        // Each control record starts on a 4-byte boundary, and the strings and data before it can
        // end on any even or odd offset.
        r.AlignDword();
        Control c;
        r.Dword(); // help id
        r.Dword(); // extended style
        c.style = r.Dword();
        c.x = r.Short();
        c.y = r.Short();
        c.cx = r.Short();
        c.cy = r.Short();
        c.id = r.Dword();
        c.windowClass = Lower(r.NameOrOrdinal());
        c.text = r.NameOrOrdinal();
        r.at += r.Word(); // creation data
        controls.push_back(c);
    }
    // Has to come before the comparisons, since fields read past the end are zeros that look like
    // values.
    ASSERT_FALSE(r.bad) << "template ends early";

    struct Want {
        uint32_t id;
        const char* windowClass; // #128 button, #129 edit
        const char* text;
        int16_t x, y, cx, cy;
        // Bits that must all be set, and bits that must all be clear. Clear BS_DEFPUSHBUTTON means
        // a plain push button; WS_DISABLED changes sides for Stop, the one control that starts
        // disabled.
        uint32_t style, notStyle;
    } want[] = {
        {1007, "#128", "bik -> ...", 15, 14, 50, 14, WS_TABSTOP, BS_DEFPUSHBUTTON | WS_DISABLED},
        {1008, "#128", "-> avi ...", 15, 38, 50, 14, WS_TABSTOP, BS_DEFPUSHBUTTON | WS_DISABLED},
        {1009, "#129", "", 73, 14, 121, 14, WS_BORDER | ES_AUTOHSCROLL, WS_DISABLED},
        {1010, "#129", "", 73, 38, 121, 14, WS_BORDER | ES_AUTOHSCROLL, WS_DISABLED},
        {1014, "#128", "Start", 79, 63, 50, 14, BS_CENTER, BS_DEFPUSHBUTTON | WS_DISABLED},
        {1012, "msctls_progress32", "", 15, 87, 178, 14, WS_BORDER, WS_DISABLED},
        {1013, "#128", "Stop", 79, 119, 50, 14, BS_CENTER | WS_DISABLED, BS_DEFPUSHBUTTON},
    };
    // Fatal, because the loop below indexes want by the position in controls.
    ASSERT_EQ(controls.size(), sizeof want / sizeof want[0]);
    for (size_t i = 0; i < controls.size(); i++) {
        const Control& c = controls[i];
        const Want& w = want[i];
        SCOPED_TRACE(w.id);
        EXPECT_EQ(c.id, w.id);
        EXPECT_EQ(c.windowClass, w.windowClass);
        EXPECT_EQ(c.text, w.text);
        EXPECT_EQ(c.x, w.x);
        EXPECT_EQ(c.y, w.y);
        EXPECT_EQ(c.cx, w.cx);
        EXPECT_EQ(c.cy, w.cy);
        // Compares just the listed bits, plus child and visible for every row; a failure prints
        // the whole style in hex.
        EXPECT_EQ(c.style & (WS_CHILD | WS_VISIBLE | w.style), WS_CHILD | WS_VISIBLE | w.style)
            << std::hex << c.style;
        EXPECT_EQ(c.style & w.notStyle, 0u) << std::hex << c.style;
    }
}
