// Runs the Quillet program as a process: console text, exit codes and the files it leaves.
#include "JamWriter.h"
#include "PaletteOrder.h"
#include "TestFiles.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <sys/wait.h>

namespace {

// An exit code of -1 means that the program did not start or did not end by itself, for instance
// because a signal stopped it.
struct RunResult {
    int exitCode = -1;
    std::string out;
};

// On a pipe by default; on a terminal (a pseudo-terminal without line-end translation) when
// console is set, as a user at a console sees it.
RunResult RunQuillet(const std::string& folder, const std::vector<std::string>& args, bool console = false) {
    RunResult run;
    int pipeEnds[2] = {-1, -1};
    int reader = -1;
    pid_t child;
    if (console) {
        termios raw{};
        // Raw mode turns off output processing, which would otherwise make each line feed a
        // carriage return and a line feed and spoil the exact comparison of the text.
        cfmakeraw(&raw);
        // The child gets the terminal as its input, output and error stream, and the parent reads
        // all of it from one descriptor.
        child = forkpty(&reader, nullptr, &raw, nullptr);
    } else {
        if (pipe(pipeEnds) != 0) return run;
        child = fork();
        reader = pipeEnds[0];
    }
    if (child < 0) return run;
    if (child == 0) {
        if (!console) {
            // Only standard output goes into the pipe, so the error texts expected from piped runs
            // have to be written there too. The two originals are then closed, since descriptor 1
            // is enough.
            dup2(pipeEnds[1], 1);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
        }
        // The folder changes in the child only, so the test process keeps its own. _exit leaves
        // without running the test program's exit handlers or flushing its copied buffers; 126 and
        // 127 tell a missing folder from a program that can't be started.
        if (chdir(folder.c_str()) != 0) _exit(126);
        // The pointers lead into args and stay valid until execv replaces the process. A relative
        // program path would be looked up from the new folder.
        std::vector<char*> argv{const_cast<char*>(QUILLET_PROGRAM)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(QUILLET_PROGRAM, argv.data());
        _exit(127);
    }
    // As long as the parent holds a writing end, the pipe never reports its end and the loop below
    // would wait forever.
    if (!console) close(pipeEnds[1]);
    char buffer[4096];
    ssize_t n;
    // A terminal's reading end reports an error, not an end, once the program has closed it.
    while ((n = read(reader, buffer, sizeof buffer)) > 0)
        run.out.append(buffer, size_t(n));
    close(reader);
    int status = 0;
    // The wait comes after all output has been read: a program with more text than the pipe holds
    // would block on writing, and waiting first would hang both.
    waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(QuilletCommand, PrintsUsageOrVersionAndTouchesNoFile) {
    const std::string usage = "Blood Omen: Legacy of Kain .JAM video decoder (test) by Velmorn\n\n"
                              "Usage: Quillet <filename.jam> [options]\nOptions:\n"
                              "    /24 - true-color output (8-bit paletted by default)\n";
    // No clip.jam exists in the folder, so the exit code 0 for --help followed by a file name
    // shows that the request is answered before any file is opened.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{}, usage},
        {{"/?"}, usage},
        {{"-h"}, usage},
        {{"--help", "clip.jam"}, usage},
        {{"--version"}, "Quillet " LUMERIN_VERSION_TEXT "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        ScratchDir dir;
        RunResult run = RunQuillet(dir.path, c.args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, c.out);
        // The folder starts empty, so even an empty output file left behind would be found.
        EXPECT_TRUE(dir.List().empty());
    }
}

TEST(QuilletCommand, WritesOneImagePerFrameWithProgressForEveryChunk) {
    ScratchDir dir;
    std::vector<Bytes> frames, palettes;
    WriteWholeFile(dir / "clip.jam", MakeJamMovie({16, 8, 2, -1, 1, false, 7}, &frames, &palettes));
    RunResult run = RunQuillet(dir.path, {"clip.jam"}, true);
    EXPECT_EQ(run.exitCode, 0);
    // The text is given twice for each frame because the palette and the image are separate
    // chunks. Each carriage return lets the next text overwrite the last, and the spaces in the
    // summary wipe what is left of a longer progress text.
    EXPECT_EQ(run.out, "File info: 16x8, 2 frames\n"
                       "Decoding frame 1/2\rDecoding frame 1/2\rDecoding frame 2/2\rDecoding frame 2/2\r"
                       "Frames decoded: 2         \n");
    // Into a file or a pipe: lines, here the first and the last (a second never passes).
    RunResult piped = RunQuillet(dir.path, {"clip.jam"});
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.out, "File info: 16x8, 2 frames\nDecoding frame 1/2\nDecoding frame 2/2\n"
                         "Frames decoded: 2         \n");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"clip.jam", "clip_0000.tga", "clip_0001.tga"}));
    // An uncompressed paletted TGA: 256 entries (bytes 0 and 1, low byte first) of 24 bits, then
    // 16 by 8 pixels of 8 bits, rows from the top down.
    const Bytes header = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 16, 0, 8, 0, 8, 0x20};
    for (int i = 0; i < 2; ++i) {
        Bytes expected = header;
        // The movie holds red, green, blue and TGA wants the reverse. The pixels are indices and
        // are copied as they are, so the file has 18 + 768 + 128 = 914 bytes.
        Bytes bgr = Swapped(palettes[i]);
        expected.insert(expected.end(), bgr.begin(), bgr.end());
        expected.insert(expected.end(), frames[i].begin(), frames[i].end());
        EXPECT_EQ(ReadWholeFile(dir / ("clip_000" + std::to_string(i) + ".tga")), expected) << i;
    }
}

TEST(QuilletCommand, TakesTrueColourOnlyFromAnExactSecondArgument) {
    // Only the argument right after the file name counts, and it must match in full: anything
    // behind it is ignored, while /24 in third place has no effect. None of the other texts is an
    // error; they leave the image paletted.
    const struct {
        std::vector<std::string> options;
        bool trueColour;
    } cases[] = {
        {{"/24"}, true},   {{"/24", "extra"}, true}, {{"/24x"}, false},     {{"/T24"}, false},
        {{"/t24"}, false}, {{" /24"}, false},        {{"x", "/24"}, false}, {{}, false},
    };
    std::vector<Bytes> frames, palettes;
    const Bytes movie = MakeJamMovie({16, 8, 1, JamSelfMode, 0, false, 3}, &frames, &palettes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "(none)" : c.options.back());
        ScratchDir dir;
        WriteWholeFile(dir / "clip.jam", movie);
        std::vector<std::string> args{"clip.jam"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(RunQuillet(dir.path, args).exitCode, 0);
        Bytes image = ReadWholeFile(dir / "clip_0000.tga");
        // For 128 pixels that is 402 bytes in true colour and 914 with a palette. The assertion
        // stops the test here, so the pixel loop below can't read past a shorter image.
        ASSERT_EQ(image.size(), c.trueColour ? 18u + 3 * 128 : 18u + 768 + 128);
        EXPECT_EQ(image[2], c.trueColour ? 2 : 1);
        if (c.trueColour) {
            Bytes bgr = Swapped(palettes[0]);
            // Pixel i takes the 3 bytes from 18 + 3 * i and must equal the palette entry that its
            // index in the source frame names.
            for (size_t i = 0; i < 128; ++i)
                ASSERT_TRUE(std::equal(image.begin() + 18 + 3 * i, image.begin() + 21 + 3 * i,
                                       bgr.begin() + 3 * frames[0][i]));
        }
    }
}

TEST(QuilletCommand, WritesIntoTheWorkingFolderWhereverTheInputLies) {
    ScratchDir dir;
    ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
    // The name has two dots: only the last extension is dropped, so the images start with intro.v1
    // and not with intro.
    WriteWholeFile(dir / "in/intro.v1.jam", MakeJamMovie({8, 4, 2, -1, 0, false, 1}));
    // An old image of that name is replaced.
    WriteWholeFile(dir / "out/intro.v1_0001.tga", Bytes(9000, 1));
    // The relative input path is resolved from the out folder, which is where the program runs.
    RunResult run = RunQuillet(dir / "out", {"../in/intro.v1.jam", "/24"});
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> inside;
    for (const auto& e : std::filesystem::directory_iterator(dir / "out"))
        inside.push_back(e.path().filename());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(inside, (std::vector<std::string>{"intro.v1_0000.tga", "intro.v1_0001.tga"}));
    EXPECT_EQ(ReadWholeFile(dir / "out/intro.v1_0001.tga").size(), 18u + 3 * 32);
    // The input folder still holds the movie alone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "in"), {}), 1);
}

TEST(QuilletCommand, ReportsFullSizesButStoresTheLow16BitsInTheHeader) {
    ScratchDir dir;
    WriteWholeFile(dir / "wide.jam", MakeJamMovie({70000, 1, 1, JamSelfMode, 0, true, 1}));
    RunResult run = RunQuillet(dir.path, {"wide.jam"});
    EXPECT_EQ(run.exitCode, 0);
    // The first 29 characters are exactly the info line with its line feed.
    EXPECT_EQ(run.out.substr(0, 29), "File info: 70000x1, 1 frames\n");
    Bytes image = ReadWholeFile(dir / "wide_0000.tga");
    // The pixel data keeps its full width of 70000 although the header can't express it.
    ASSERT_EQ(image.size(), 18u + 768 + 70000);
    // 70000 is 0x11170, and its low 16 bits 0x1170 are stored as 0x70, 0x11. The height of 1
    // follows.
    EXPECT_EQ(Bytes(image.begin() + 12, image.begin() + 16), (Bytes{0x70, 0x11, 1, 0}));
}

TEST(QuilletCommand, EndsQuietlyForAFileWithoutFrames) {
    ScratchDir dir;
    WriteWholeFile(dir / "none.jam", MakeJamMovie({16, 8, 0, -1, 0, false, 1}));
    RunResult run = RunQuillet(dir.path, {"none.jam"});
    EXPECT_EQ(run.exitCode, 0);
    // Zero frames is a valid movie and no failure: the summary is still printed and the exit code
    // is 0.
    EXPECT_EQ(run.out, "File info: 16x8, 0 frames\nFrames decoded: 0         \n");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"none.jam"});
}

// Every failure exits with 1, says what went wrong on a line of its own and then the file and the
// cause, prints no summary and keeps the images written before it.
TEST(QuilletCommand, StopsWithAnErrorAndKeepsFinishedImages) {
    Bytes threeFrames = MakeJamMovie({16, 8, 3, -1, 0, false, 2});
    Bytes twoOfThree = MakeJamMovie({16, 8, 2, -1, 0, false, 2});
    // Byte 12 is the low byte of the frame count in the 16-byte header. The file now promises 3
    // frames and ends cleanly after 2.
    twoOfThree[12] = 3;
    // The position reported is where the third frame should have begun, which is the length of the
    // file.
    const std::string cutAt = "clip.jam: at byte " + std::to_string(twoOfThree.size()) + "\n";
    const struct {
        // Decides what stands before the error. A console line is still open after its carriage
        // return and needs a line feed first; a piped line has ended already. In a pipe the last
        // progress may be frame 1 of 3 although two were decoded, because frame 2 came within the
        // same second and is not the last.
        const char* name;
        Bytes file; // empty: no input file at all
        bool console;
        std::string expectedEnd;
        // With the full disk the name of the unfinished image must be gone again, while the
        // directory that blocks clip_0001.tga stays and is listed with the finished first image.
        std::vector<std::string> left;
        // Sets up the obstacle before the run, or is null. A directory in the image's place makes
        // opening it fail; a link to /dev/full lets it open and fails on writing, so both error
        // paths are reached. The lambdas capture nothing, which lets them convert to this pointer.
        void (*prepare)(const ScratchDir&);
    } cases[] = {
        {"missing input",
         {},
         false,
         "ERROR: cannot open file!\nclip.jam: No such file or directory\n",
         {},
         nullptr},
        {"header too short",
         {'J', 'A', 'M'},
         false,
         "ERROR: definitely not a JAM!\nclip.jam: shorter than a JAM header (16 bytes)\n",
         {"clip.jam"},
         nullptr},
        {"wrong magic",
         Bytes{'J', 'A', 'M', 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
         false,
         "ERROR: definitely not a JAM!\nclip.jam: no JAM signature at its start\n",
         {"clip.jam"},
         nullptr},
        {"fewer frames than announced",
         twoOfThree,
         false,
         "Decoding frame 1/3\nERROR: file ends after 2 of 3 frames!\n" + cutAt,
         {"clip.jam", "clip_0000.tga", "clip_0001.tga"},
         nullptr},
        {"fewer frames than announced, on a console",
         twoOfThree,
         true,
         "Decoding frame 2/3\r\nERROR: file ends after 2 of 3 frames!\n" + cutAt,
         {"clip.jam", "clip_0000.tga", "clip_0001.tga"},
         nullptr},
        {"image cannot be created",
         threeFrames,
         false,
         "Decoding frame 1/3\nERROR: cannot write clip_0001.tga!\nclip_0001.tga: Is a directory\n",
         {"clip.jam", "clip_0000.tga", "clip_0001.tga"},
         [](const ScratchDir& d) { mkdir((d / "clip_0001.tga").c_str(), 0755); }},
        {"disk full",
         threeFrames,
         true,
         "Decoding frame 1/3\r\nERROR: cannot write clip_0000.tga!\nclip_0000.tga: No space left on device\n",
         {"clip.jam"},
         [](const ScratchDir& d) { (void)!symlink("/dev/full", (d / "clip_0000.tga").c_str()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        if (!c.file.empty()) WriteWholeFile(dir / "clip.jam", c.file);
        if (c.prepare) c.prepare(dir);
        RunResult run = RunQuillet(dir.path, {"clip.jam"}, c.console);
        EXPECT_EQ(run.exitCode, 1);
        const std::string& end = c.expectedEnd;
        // Guards the subtraction below: with shorter output it would wrap, and substr would throw
        // instead of showing the text.
        ASSERT_GE(run.out.size(), end.size()) << run.out;
        // Only the end is compared, since the info line and earlier progress may stand before it.
        EXPECT_EQ(run.out.substr(run.out.size() - end.size()), end) << run.out;
        EXPECT_EQ(run.out.find("Frames decoded"), std::string::npos);
        EXPECT_EQ(dir.List(), c.left);
    }
}

} // namespace
