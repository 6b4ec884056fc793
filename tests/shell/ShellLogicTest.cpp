#include <gtest/gtest.h>

#include "shell/PlayerKeys.h"
#include "shell/ShellLogic.h"

TEST(ShellLogic, SleepAfterFrameIsHalfTheFramesPerSecond) {
    struct Case {
        uint32_t rate, div, ms;
    } cases[] = {
        {25, 1, 12},       // not half of the 40 ms period
        {30000, 1001, 14}, // 29.97 fps -> 14.985 truncated
        {30, 1, 15},
        {3, 2, 0}, // below 2 fps
        {1, 1, 0},
        {0, 1, 0},
        {25, 0, 0},                          // no divisor: no sleep instead of an infinite one
        {0xFFFFFFFFu, 1, LongestFrameSleep}, // absurd rate is held, not a stall of weeks
        {1999, 1, 999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SleepAfterFrame(c.rate, c.div), c.ms) << c.rate << "/" << c.div;
}

TEST(ShellLogic, IdleStepByPumpResultAndPause) {
    struct Case {
        const char* what;
        int pump;
        bool paused;
        IdleKind kind;
        uint32_t ms;
        bool fineTimer;
    } cases[] = {
        {"no movie", -1, false, IdleKind::Sleep, 30, false},
        {"no movie, paused", -1, true, IdleKind::Sleep, 30, false},
        {"frame shown", 0, false, IdleKind::Sleep, 12, true},
        // Not due: the next message or a millisecond, never a sleep that holds messages back.
        {"frame not due", 1, false, IdleKind::WaitForMessage, 1, true},
        // Paused, no frame ever gets due: only a message resumes, so wait long.
        {"paused", 1, true, IdleKind::WaitForMessage, 250, false},
    };
    for (const Case& c : cases) {
        IdleStep step = IdleStepFor(c.pump, 25, 1, c.paused);
        EXPECT_EQ(step.kind, c.kind) << c.what;
        EXPECT_EQ(step.ms, c.ms) << c.what;
        EXPECT_EQ(step.fineTimer, c.fineTimer) << c.what;
    }
    // A shown frame of a movie below 2 frames per second still sleeps, 0 ms.
    EXPECT_EQ(IdleStepFor(0, 1, 1, false).kind, IdleKind::Sleep);
    EXPECT_EQ(IdleStepFor(0, 1, 1, false).ms, 0u);
}

TEST(ShellLogic, MovieWindowPlacementGivesTheMovieItsOwnClientArea) {
    const WindowFrame wine = {4, 23, 4, 4, 116, 27}; // thick frame, caption, least size
    const WindowFrame none = {0, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        int32_t sw, sh;
        uint32_t w, h;
        WindowFrame frame;
        Placement expected; // outer rectangle
    } cases[] = {
        {"640x480: client 640x480", 1024, 768, 640, 480, wine, {188, 130, 648, 507}},
        {"320x240", 1024, 768, 320, 240, wine, {348, 250, 328, 267}},
        {"odd sizes: halves truncated", 1024, 768, 641, 481, wine, {187, 130, 649, 508}},
        {"no frame: the movie's size", 1024, 768, 640, 480, none, {192, 144, 640, 480}},
        {"just fits with the frame", 1024, 768, 1016, 741, wine, {0, 0, 1024, 768}},
        // Too large: the largest client of the movie's shape, 1016x741 of room.
        {"1280x1024, height binds", 1024, 768, 1280, 1024, wine, {45, 0, 934, 768}},
        {"2000x100, width binds", 1024, 768, 2000, 100, wine, {0, 345, 1024, 77}},
        {"one pixel too wide", 1024, 768, 1017, 100, wine, {0, 321, 1024, 126}},
        {"a sliver stays a pixel high", 1024, 768, 100000, 1, wine, {0, 370, 1024, 28}},
        // Narrower than the system lets the window be: its least width, centred as it will be.
        {"64x32: the least width", 1024, 768, 64, 32, wine, {454, 354, 116, 59}},
        {"no movie size", 1024, 768, 0, 0, wine, {454, 370, 116, 27}},
        {"no movie size, no least size", 1024, 768, 0, 0, none, {512, 384, 0, 0}},
        {"absurd size, no overflow", 1024, 768, 0xFFFFFFFFu, 0xFFFFFFFFu, wine, {137, 0, 749, 768}},
        {"frame larger than the screen", 10, 10, 64, 64, {8, 8, 8, 8, 0, 0}, {0, 0, 16, 16}},
    };
    for (const Case& c : cases) {
        Placement p = MovieWindowPlacement(c.sw, c.sh, c.w, c.h, c.frame);
        EXPECT_EQ(p.x, c.expected.x) << c.what;
        EXPECT_EQ(p.y, c.expected.y) << c.what;
        EXPECT_EQ(p.width, c.expected.width) << c.what;
        EXPECT_EQ(p.height, c.expected.height) << c.what;
    }
}

TEST(ShellLogic, SplitCommandLineAsTheSystemDoes) {
    typedef std::vector<std::string> Args;
    struct Case {
        const char* line;
        Args args;
    } cases[] = {
        {"", {}},
        {"Lumerin.exe", {"Lumerin.exe"}},
        {"Lumerin.exe intro.bik", {"Lumerin.exe", "intro.bik"}},
        {"\"C:\\Program Files\\Lumerin.exe\" C:\\a.bik", {"C:\\Program Files\\Lumerin.exe", "C:\\a.bik"}},
        {"Lumerin.exe \"C:\\My Movies\\a b.bik\"", {"Lumerin.exe", "C:\\My Movies\\a b.bik"}},
        {"Lumerin.exe  \t a.bik\t b.bik  ", {"Lumerin.exe", "a.bik", "b.bik"}},
        {"Lumerin.exe \"\"", {"Lumerin.exe", ""}},
        {"Lumerin.exe \"\" a.bik", {"Lumerin.exe", "", "a.bik"}},
        {"Lumerin.exe a\"b c\"d", {"Lumerin.exe", "ab cd"}}, // quotes anywhere in an argument
        {"Lumerin.exe \"open end", {"Lumerin.exe", "open end"}},
        // Backslashes: literal unless before a quote; 2n give n, 2n+1 give n and a quote.
        {"Lumerin.exe C:\\dir\\ \"C:\\dir\\\\\" a\\\\\\\"b",
         {"Lumerin.exe", "C:\\dir\\", "C:\\dir\\", "a\\\"b"}},
        {"Lumerin.exe \"a\"\"\"b\"", {"Lumerin.exe", "a\"b"}},      // quotes in a row: every third is literal
        {"Lumerin.exe \"a\"\"b c\"", {"Lumerin.exe", "a\"b", "c"}}, // and the quotes are closed after it
        // The program name: no escapes, and it ends at its closing quote.
        {"\"C:\\a\\\"x y", {"C:\\a\\", "x", "y"}},
        {"\"C:\\Lumerin.exe\"", {"C:\\Lumerin.exe"}},
        // Windows-1251 bytes: "фильм.bik".
        {"Lumerin.exe \xF4\xE8\xEB\xFC\xEC.bik", {"Lumerin.exe", "\xF4\xE8\xEB\xFC\xEC.bik"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(ShellLogic, MovieNameFromCommandLine) {
    struct Case {
        const char* line;
        bool opens;
        const char* name;
    } cases[] = {
        // The text between the third and fourth quote, whatever the arguments say.
        {"\"C:\\Lumerin.exe\" \"C:\\My Movies\\a b.bik\"", true, "C:\\My Movies\\a b.bik"},
        {"\"C:\\Lumerin.exe\" \"C:\\open end.bik", true, "C:\\open end.bik"}, // no closing quote
        {"\"C:\\Lumerin.exe\" \"first.bik\" \"second.bik\"", true, "first.bik"},
        {"C:\\Lumerin.exe \"first.bik\" \"second.bik\"", true, "second.bik"},
        {"\"C:\\Lumerin.exe\" \"\"", true, ""},                       // empty pair: open ""
        {"\"C:\\Lumerin.exe\" \"  padded  \"", true, "  padded  "},   // nothing trimmed
        {"\"C:\\Lumerin.exe\" \"C:\\dir\\\\\"", true, "C:\\dir\\\\"}, // nothing unescaped
        {"\"\"\"", true, ""},
        // Fewer quotes: the first argument after the program.
        {"C:\\Lumerin.exe \"C:\\a b.bik\"", true, "C:\\a b.bik"},
        {"\"C:\\Lumerin.exe\" C:\\a.bik", true, "C:\\a.bik"},
        {"Lumerin.exe intro.bik", true, "intro.bik"},
        {"Lumerin.exe first.bik second.bik", true, "first.bik"},
        {"Lumerin.exe C:\\My Movies\\a b.bik", true, "C:\\My"}, // unquoted spaces split
        {"Lumerin.exe \"\" intro.bik", true, ""},               // the first argument is empty
        {"\"C:\\Program Files\\Lumerin.exe\" \xF4\xE8\xEB\xFC\xEC.bik", true, "\xF4\xE8\xEB\xFC\xEC.bik"},
        {"\"C:\\Lumerin.exe\"", false, ""},
        {"\"C:\\Lumerin.exe\"   ", false, ""},
        {"C:\\Lumerin.exe", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string name = "stale";
        EXPECT_EQ(MovieNameFromCommandLine(c.line, name), c.opens) << c.line;
        EXPECT_EQ(name, c.name) << c.line;
    }
}

// The files of a pretend disk, for the unquoted rest of a command line.
static bool OnDisk(const std::string& path) {
    return path == "C:\\Some Game\\intro.bik" || path == "C:\\Some" || path == "a b.bik";
}

TEST(ShellLogic, MovieNameFromTheUnquotedRestWhenTheFirstArgumentNamesNoFile) {
    struct Case {
        const char* line;
        const char* name;
    } cases[] = {
        {"Lumerin.exe C:\\Some Game\\intro.bik", "C:\\Some"}, // the first argument exists: it wins
        {"Lumerin.exe a b.bik", "a b.bik"},
        {"\"C:\\Lumerin.exe\" a b.bik  ", "a b.bik"}, // as wine quotes the program; trailing blanks
        {"Lumerin.exe\ta b.bik", "a b.bik"},
        {"Lumerin.exe missing one.bik", "missing"}, // neither exists: the first argument, to be told
        {"Lumerin.exe a \"b.bik\"", "a"},           // a rest with a quote is not taken whole
        {"Lumerin.exe a\\ b.bik", "a\\"},           // the rest is taken as it is, and names no file
    };
    for (const Case& c : cases) {
        std::string name;
        EXPECT_TRUE(MovieNameFromCommandLine(c.line, name, OnDisk)) << c.line;
        EXPECT_EQ(name, c.name) << c.line;
    }
    std::string name;
    EXPECT_FALSE(MovieNameFromCommandLine("Lumerin.exe   ", name, OnDisk));
    // Three quotes or more: the quoted name, as it is, even when it names no file.
    EXPECT_TRUE(MovieNameFromCommandLine("\"Lumerin.exe\" \"a\" b.bik", name, OnDisk));
    EXPECT_EQ(name, "a");
}

TEST(ShellLogic, OpenFailureTextNamesTheCauseAndTheFile) {
    // Windows-1251: "Файл не найден:" and "Файл не открывается как bik видео".
    const std::string missing = "\xD4\xE0\xE9\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED:";
    const std::string notMovie = "\xD4\xE0\xE9\xEB \xED\xE5 \xEE\xF2\xEA\xF0\xFB\xE2\xE0\xE5\xF2\xF1\xFF "
                                 "\xEA\xE0\xEA bik \xE2\xE8\xE4\xE5\xEE";
    const std::string path = "C:\\\xF4\xE8\xEB\xFC\xEC\xFB\\a.bik";
    EXPECT_EQ(OpenFailureText(OpenFailure::NoSuchFile, path), missing + "\n" + path);
    std::string text = OpenFailureText(OpenFailure::NotAMovie, path);
    EXPECT_EQ(text.compare(0, notMovie.size(), notMovie), 0) << text;
    EXPECT_EQ(text.substr(text.size() - path.size() - 1), "\n" + path);
}

TEST(ShellLogic, CursorRule) {
    const uint32_t now = 100000;
    struct Case {
        uint32_t now, last;
        bool shown, modal, active;
        CursorStep step;
    } cases[] = {
        {now, now - 800, true, false, true, CursorStep::Keep}, // exactly 800 ms: still recent
        {now, now - 801, true, false, true, CursorStep::Hide},
        {now, now - 800, false, false, true, CursorStep::Show},  // recent activity shows it
        {now, now - 5000, true, true, true, CursorStep::Keep},   // modal UI open
        {now, now - 5000, true, false, false, CursorStep::Keep}, // window inactive
        {now, now - 5000, false, true, true, CursorStep::Show},  // modal UI brings it back
        {now, now - 5000, false, false, true, CursorStep::Keep},
        {now, now - 5000, false, false, false, CursorStep::Keep},
        {10, 0xFFFFFFF0u, true, false, true, CursorStep::Keep}, // timeGetTime wrapped: 26 ms ago
        {500, 0, true, false, true, CursorStep::Hide},          // start-up value 0, now < 800
    };
    for (const Case& c : cases)
        EXPECT_EQ(CursorRule(c.now, c.last, c.shown, c.modal, c.active), c.step)
            << c.now << " " << c.last << " shown " << c.shown << " modal " << c.modal << " active "
            << c.active;
}

TEST(ShellLogic, DropEffectFor) {
    struct Case {
        const char* what;
        uint32_t files;
        bool modal;
        uint32_t allowed, effect;
    } cases[] = {
        {"one file, all offered", 1, false, DropCopy | DropMove | DropLink, DropCopy},
        {"two files", 2, false, DropCopy, DropCopy},
        {"never a move", 1, false, DropMove, DropNone},
        {"a link when that is all", 1, false, DropMove | DropLink, DropLink},
        {"no file", 0, false, DropCopy | DropMove | DropLink, DropNone},
        {"modal UI open", 1, true, DropCopy, DropNone},
        {"nothing offered", 1, false, DropNone, DropNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DropEffectFor(c.files, c.modal, c.allowed), c.effect) << c.what;
}

TEST(PlayerKeys, KeysByTheirPlaceOnTheKeyboard) {
    EXPECT_EQ(ActionForKey(0x25), KeyAction::SeekBack);
    EXPECT_EQ(ActionForKey(0x27), KeyAction::SeekForward);
    EXPECT_EQ(ActionForKey(0x24), KeyAction::First);
    EXPECT_EQ(ActionForKey(0xBC), KeyAction::StepBack);
    EXPECT_EQ(ActionForKey(0xBE), KeyAction::StepForward);
    EXPECT_EQ(ActionForKey(0x26), KeyAction::VolumeUp);
    EXPECT_EQ(ActionForKey(0x28), KeyAction::VolumeDown);
    EXPECT_EQ(ActionForKey('M'), KeyAction::Mute);
    EXPECT_EQ(ActionForKey(0x22), KeyAction::NextMovie);
    EXPECT_EQ(ActionForKey(0x21), KeyAction::PreviousMovie);
    EXPECT_EQ(ActionForKey('F'), KeyAction::SwitchScreen);
    EXPECT_EQ(ActionForKey('I'), KeyAction::Facts);
    EXPECT_EQ(ActionForKey('S'), KeyAction::SaveFrame);
    // Space and Esc stay with WM_CHAR; letters are taken only as their keys, never as characters.
    for (uint32_t key : {0x20u, 0x1Bu, (uint32_t)'m', (uint32_t)'f', 0x0Du, 0x2Eu})
        EXPECT_EQ(ActionForKey(key), KeyAction::None) << key;
}

TEST(PlayerKeys, SeekAndStepTargetsStayWithinTheMovie) {
    struct Case {
        const char* what;
        uint32_t shown, count, rate, div;
        int32_t seconds;
        uint32_t target;
    } cases[] = {
        {"5 s forward at 30/1", 10, 1000, 30, 1, 5, 160},
        {"5 s back at 30/1", 160, 1000, 30, 1, -5, 10},
        {"29.97: 149.85 frames, truncated", 1, 1000, 30000, 1001, 5, 150},
        {"back past the start: the first frame", 100, 1000, 30, 1, -5, 1},
        {"forward past the end: the last frame", 990, 1000, 30, 1, 5, 1000},
        {"nothing shown yet", 0, 1000, 10, 1, 5, 50},
        {"no divisor: where it is", 7, 100, 30, 0, 5, 7},
        {"absurd rate held at the end", 1, 100, 0xFFFFFFFFu, 1, 5, 100},
        {"absurd rate back", 100, 100, 0xFFFFFFFFu, 1, -5, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SeekTarget(c.shown, c.count, c.rate, c.div, c.seconds), c.target) << c.what;
    EXPECT_EQ(StepTarget(5, 10, 1), 6u);
    EXPECT_EQ(StepTarget(5, 10, -1), 4u);
    EXPECT_EQ(StepTarget(10, 10, 1), 10u);
    EXPECT_EQ(StepTarget(1, 10, -1), 1u);
    EXPECT_EQ(StepTarget(0, 10, -1), 1u);
}

TEST(PlayerKeys, VolumeStepsLandOnSixteenLevels) {
    // From the loudest down to silence in sixteen steps, and back up.
    uint16_t volume = 0xFFFF;
    for (int i = 15; i >= 0; --i) {
        volume = VolumeStep(volume, -1);
        EXPECT_EQ(volume, i * 0xFFFF / 16) << i;
    }
    EXPECT_EQ(VolumeStep(0, -1), 0);
    for (int i = 1; i <= 16; ++i) {
        volume = VolumeStep(volume, 1);
        EXPECT_EQ(volume, i * 0xFFFF / 16) << i;
    }
    EXPECT_EQ(VolumeStep(0xFFFF, 1), 0xFFFF);
    // A volume between levels (set with the bar) steps from its nearest level.
    EXPECT_EQ(VolumeStep(0x8100, 1), 9 * 0xFFFF / 16);
    EXPECT_EQ(VolumeStep(0x8100, -1), 7 * 0xFFFF / 16);
}

TEST(PlayerKeys, TextsOverThePicture) {
    EXPECT_EQ(ClockText(0), "00:00:00");
    EXPECT_EQ(ClockText(83999), "00:01:23");
    EXPECT_EQ(ClockText(3600000ull * 123 + 61000), "123:01:01");
    struct Case {
        uint32_t shown, count, rate, div;
        const char* text;
    } cases[] = {
        {1, 5400, 30, 1, "00:00:00 / 00:03:00"},
        {2491, 5400, 30, 1, "00:01:23 / 00:03:00"},
        {0, 300, 10, 1, "00:00:00 / 00:00:30"},
        {1799, 1800, 30000, 1001, "00:00:59 / 00:01:00"}, // 1798 * 1001 / 30000 = 59.99 s, truncated
        {5, 100, 0, 1, "00:00:00 / 00:00:00"},           // no rate
    };
    for (const Case& c : cases)
        EXPECT_EQ(PositionText(c.shown, c.count, c.rate, c.div), c.text) << c.shown << "/" << c.count;
    // "Громкость: " in Windows-1251.
    const std::string volume = "\xC3\xF0\xEE\xEC\xEA\xEE\xF1\xF2\xFC: ";
    EXPECT_EQ(VolumeText(0xFFFF), volume + "100%");
    EXPECT_EQ(VolumeText(15 * 0xFFFF / 16), volume + "94%");
    EXPECT_EQ(VolumeText(0), volume + "0%");
    MovieFacts facts = {"intro.bik", 640, 480, 30000, 1001, 12, 300, 22050, 16, 2};
    std::string text = FactsText(facts);
    const std::string soundLine = SoundText(22050, 16, 2);
    for (const char* part : {"intro.bik\n", ": 640x480\n", ": 30000/1001 (29.970)\n", " 12 ", " 300\n",
                             ": 00:00:00 / 00:00:10\n", soundLine.c_str()})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    // The sound's line comes last, whole.
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), soundLine);
    // A name longer than any fixed line is kept whole.
    facts.fileName = std::string(300, 'x') + ".bik";
    EXPECT_EQ(FactsText(facts).compare(0, 305, facts.fileName + "\n"), 0);
}

TEST(PlayerKeys, SoundFormatText) {
    // "Звук: " and the words after the numbers, in Windows-1251.
    const std::string sound = "\xC7\xE2\xF3\xEA: ";
    const std::string hz = " \xC3\xF6, ", bits = " \xE1\xE8\xF2, ";
    struct Case {
        uint32_t rate, bits, channels;
        std::string text;
    } cases[] = {
        {22050, 16, 2, sound + "22050" + hz + "16" + bits + "\xF1\xF2\xE5\xF0\xE5\xEE"}, // стерео
        {11025, 8, 1, sound + "11025" + hz + "8" + bits + "\xEC\xEE\xED\xEE"},             // моно
        // 4 канала, 6 каналов, 21 канал, 12 каналов
        {48000, 16, 4, sound + "48000" + hz + "16" + bits + "4 \xEA\xE0\xED\xE0\xEB\xE0"},
        {48000, 16, 6, sound + "48000" + hz + "16" + bits + "6 \xEA\xE0\xED\xE0\xEB\xEE\xE2"},
        {48000, 16, 21, sound + "48000" + hz + "16" + bits + "21 \xEA\xE0\xED\xE0\xEB"},
        {48000, 16, 12, sound + "48000" + hz + "16" + bits + "12 \xEA\xE0\xED\xE0\xEB\xEE\xE2"},
        {0, 0, 0, sound + "\xED\xE5\xF2"}, // нет: no track
    };
    for (const Case& c : cases)
        EXPECT_EQ(SoundText(c.rate, c.bits, c.channels), c.text) << c.rate << " " << c.bits << " " << c.channels;
}
