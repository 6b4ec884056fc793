// What an image sequence's or a WAV file's end does with the files of the folder: which are an
// earlier conversion's, and what a finished or an unfinished run moves and removes.
#include <gtest/gtest.h>

#include "SequenceEnding.h"

typedef std::vector<std::string> Names;

TEST(SequenceEnding, TheFilesOfAnEarlierConversion) {
    const struct {
        const char* name;
        OutputFormat format;
        bool earlier;
    } cases[] = {
        {"intro_0000.png", OutputFormat::Png, true},
        {"intro_00000.png", OutputFormat::Png, true}, // a longer movie's
        {"intro_0.png", OutputFormat::Png, true},
        {"INTRO_0007.PNG", OutputFormat::Png, true},
        {"intro.txt", OutputFormat::Png, true},
        {"intro.wav", OutputFormat::Tga, true},
        {"intro_0000.tga", OutputFormat::Png, false}, // another format's
        {"intro_.png", OutputFormat::Png, false},
        {"intro_00a0.png", OutputFormat::Png, false},
        {"intro_0000.png.bak", OutputFormat::Png, false},
        {"intro2_0000.png", OutputFormat::Png, false},
        {"outro_0000.png", OutputFormat::Png, false},
        {"intro.avi", OutputFormat::Png, false},
        // A WAV alone is NAME.wav and nothing else: a user's notes beside the movie are theirs.
        {"intro.wav", OutputFormat::Wav, true},
        {"intro.txt", OutputFormat::Wav, false},
        {"intro_0000.png", OutputFormat::Wav, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsEarlierSequenceFile(c.name, "intro", c.format), c.earlier) << c.name;
}

TEST(SequenceEnding, OnlyAFinishedRunReplacesAnEarlierConversion) {
    const Names earlier = {"intro_00000.png", "intro_00001.png", "intro_00002.png", "intro.wav",
                           "intro.txt",       "notes.txt",       "intro.avi"};
    const Names written = {"intro.txt", "intro.wav", "intro_0000.png", "intro_0001.png"};
    const struct {
        const char* what;
        Names folder;
        OutputFormat format;
        bool finished;
        Names moves, removals;
        bool earlierKept;
    } cases[] = {
        {"finished over an earlier sequence of another digit count",
         earlier,
         OutputFormat::Png,
         true,
         {"intro_0000.png", "intro_0001.png", "intro.wav", "intro.txt"},
         {"intro_00000.png", "intro_00001.png", "intro_00002.png"},
         false},
        {"stopped over an earlier sequence", earlier, OutputFormat::Png, false, {}, {}, true},
        {"stopped with no earlier sequence",
         {"notes.txt", "intro.avi"},
         OutputFormat::Png,
         false,
         {"intro_0000.png", "intro_0001.png", "intro.wav", "intro.txt"},
         {},
         false},
        {"finished over a longer sequence of the same digits",
         {"intro_0000.png", "intro_0001.png", "intro_0002.png"},
         OutputFormat::Png,
         true,
         {"intro_0000.png", "intro_0001.png", "intro.wav", "intro.txt"},
         {"intro_0002.png"},
         false},
        {"finished without sound over a sequence with sound",
         {"intro_0000.png", "intro.wav", "intro.txt"},
         OutputFormat::Png,
         true,
         {"intro_0000.png", "intro.txt"},
         {"intro.wav"},
         false},
        {"a WAV alone, stopped, beside the user's intro.txt",
         {"intro.txt", "intro_0000.png"},
         OutputFormat::Wav,
         false,
         {"intro.wav"},
         {},
         false},
        {"a WAV alone, stopped, over an earlier WAV",
         {"intro.txt", "intro.wav"},
         OutputFormat::Wav,
         false,
         {},
         {},
         true},
        {"a WAV alone, finished, over an earlier WAV",
         {"intro.txt", "intro.wav"},
         OutputFormat::Wav,
         true,
         {"intro.wav"},
         {},
         false},
    };
    for (const auto& c : cases) {
        Names aside = c.format == OutputFormat::Wav ? Names{"intro.wav"} : written;
        if (std::string(c.what).find("without sound") != std::string::npos)
            aside = {"intro_0000.png", "intro.txt"};
        const SequenceEnd end = PlanSequenceEnd(c.folder, aside, "intro", c.format, c.finished);
        EXPECT_EQ(end.moves, c.moves) << c.what;
        EXPECT_EQ(end.removals, c.removals) << c.what;
        EXPECT_EQ(end.earlierKept, c.earlierKept) << c.what;
    }
}
