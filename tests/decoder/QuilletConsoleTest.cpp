// Quillet's console manners as pure functions: requests, progress pacing and error layout.
#include "QuilletConsole.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(QuilletConsole, TakesHelpAndVersionFromTheFirstArgumentOnly) {
    const struct {
        std::vector<const char*> args;
        QuilletRequest expected;
    } cases[] = {
        {{"Quillet"}, QuilletRequest::Usage},
        {{"Quillet", "/?"}, QuilletRequest::Usage},
        {{"Quillet", "-h"}, QuilletRequest::Usage},
        {{"Quillet", "--help"}, QuilletRequest::Usage},
        {{"Quillet", "--version"}, QuilletRequest::Version},
        {{"Quillet", "--version", "x"}, QuilletRequest::Version},
        {{"Quillet", "intro.jam", "--help"}, QuilletRequest::Decode},
        {{"Quillet", "/H"}, QuilletRequest::Decode},
        {{"Quillet", "-help"}, QuilletRequest::Decode},
        {{"Quillet", "/24"}, QuilletRequest::Decode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "(none)");
        EXPECT_EQ(ClassifyQuilletArguments(int(c.args.size()), c.args.data()), c.expected);
    }
}

TEST(QuilletConsole, RewritesTheConsoleLineAfterEveryChunk) {
    ProgressPacer pacer(true);
    EXPECT_FALSE(pacer.LineOpen());
    EXPECT_EQ(pacer.Update(1, 3, 0), "Decoding frame 1/3\r");
    EXPECT_EQ(pacer.Update(1, 3, 1), "Decoding frame 1/3\r");
    EXPECT_EQ(pacer.Update(2, 3, 2), "Decoding frame 2/3\r");
    EXPECT_TRUE(pacer.LineOpen());
}

TEST(QuilletConsole, ElsewherePrintsALineAtMostOnceASecondAndTheLastFrame) {
    // Chunk updates (frame number, time in ms) and the lines they give off a console.
    const struct {
        int number;
        long long ms;
        const char* line;
    } steps[] = {
        {1, 5000, "Decoding frame 1/6\n"}, // the first always
        {1, 5001, ""},                     // the frame behind a palette chunk
        {2, 5400, ""},
        {2, 5999, ""},
        {3, 6000, "Decoding frame 3/6\n"}, // a second on
        {3, 7500, ""},                     // that number is out already
        {4, 7501, "Decoding frame 4/6\n"},
        {5, 8000, ""},
        {6, 8100, "Decoding frame 6/6\n"}, // the last, inside the second
        {6, 9700, ""},                     // and only once
    };
    ProgressPacer pacer(false);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.number);
        SCOPED_TRACE(s.ms);
        EXPECT_EQ(pacer.Update(s.number, 6, s.ms), s.line);
    }
    EXPECT_FALSE(pacer.LineOpen());
}

TEST(QuilletConsole, PutsTheErrorOnALineOfItsOwnWithFileAndCause) {
    EXPECT_EQ(QuilletErrorText(false, "cannot open file!", "a.jam", "No such file or directory"),
              "ERROR: cannot open file!\na.jam: No such file or directory\n");
    EXPECT_EQ(QuilletErrorText(true, "cannot write a_0001.tga!", "a_0001.tga", ""),
              "\nERROR: cannot write a_0001.tga!\na_0001.tga\n");
}

} // namespace
