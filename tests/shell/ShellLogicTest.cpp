#include <gtest/gtest.h>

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

TEST(ShellLogic, CentredPlacement) {
    struct Case {
        int32_t sw, sh;
        uint32_t w, h;
        Placement expected;
    } cases[] = {
        {1024, 768, 640, 480, {192, 144, 640, 480}},
        {1024, 768, 641, 481, {191, 143, 641, 481}}, // halves truncated
        {1024, 768, 1280, 1024, {0, 0, 1024, 768}},  // larger than the screen
        {1024, 768, 2000, 100, {0, 334, 1024, 100}}, // only one side too large
        {1024, 768, 0, 0, {512, 384, 0, 0}},
        {1024, 768, 0x80000000u, 16, {0, 376, -2147483647 - 1, 16}}, // compared as signed
    };
    for (const Case& c : cases) {
        Placement p = CentredPlacement(c.sw, c.sh, c.w, c.h);
        EXPECT_EQ(p.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_EQ(p.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_EQ(p.width, c.expected.width) << c.w << "x" << c.h;
        EXPECT_EQ(p.height, c.expected.height) << c.w << "x" << c.h;
    }
}

TEST(ShellLogic, MovieNameFromCommandLine) {
    struct Case {
        const char* line;
        bool opens;
        const char* name;
    } cases[] = {
        {"\"C:\\Lumerin.exe\" \"C:\\My Movies\\a b.bik\"", true, "C:\\My Movies\\a b.bik"},
        {"C:\\Lumerin.exe \"C:\\a.bik\"", false, ""},                         // unquoted program path
        {"\"C:\\Lumerin.exe\" C:\\a.bik", false, ""},                         // unquoted argument
        {"\"C:\\Lumerin.exe\" \"C:\\open end.bik", true, "C:\\open end.bik"}, // no closing quote
        {"\"C:\\Lumerin.exe\" \"first.bik\" \"second.bik\"", true, "first.bik"},
        {"\"C:\\Lumerin.exe\" \"\"", true, ""},                     // empty pair: open ""
        {"\"C:\\Lumerin.exe\" \"  padded  \"", true, "  padded  "}, // nothing trimmed
        {"\"C:\\Lumerin.exe\"", false, ""},
        {"", false, ""},
        {"\"\"\"", true, ""},
    };
    for (const Case& c : cases) {
        std::string name = "stale";
        EXPECT_EQ(MovieNameFromCommandLine(c.line, name), c.opens) << c.line;
        EXPECT_EQ(name, c.name) << c.line;
    }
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
