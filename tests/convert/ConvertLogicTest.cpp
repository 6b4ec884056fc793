/*
 * Exercises the decision-making half of a movie converter with literal inputs: no movie is opened
 * and no compressor is run. Command lines become a CommandAction plus a filled ConvertOptions, and
 * the same options type then drives target paths and compressor settings, which are tested from
 * options set by hand. Messages, progress output and summaries are compared as exact text, so
 * changing their wording, padding or rounding means changing the expectations here. The
 * target-claim and schedule tests step one stateful object through a batch, so the order of their
 * calls is part of what they check.
 */
#include "ConvertLogic.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// The list holds no program name: its first element is already the first real argument. An empty
// list passes a count of 0, and the pointer may then be null, so ParseCommandLine must go by the
// count.
static CommandAction Parse(std::vector<const char*> args, ConvertOptions* options, std::string* error) {
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), options, error);
}

// Some rows settle less obvious rules. The token after -q is its value even when it starts with a
// dash, so -1 gets the range message and not "unknown option". Twenty nines do not fit in 64 bits
// and must be refused, not wrapped into range. Repeating an option is an error even with the same
// value. In the row with /x and -z only -z is reported, because a slash alone does not make an
// option.
TEST(CommandLine, UsageErrorsNameWhatWasWrong) {
    struct Case {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{}, ""},
        {{"-x", "a.bik"}, "unknown option -x"},
        {{"--codec", "a.bik"}, "unknown option --codec"},
        {{"a.bik", "-o"}, "option -o needs a value"},
        {{"a.bik", "-d"}, "option -d needs a value"},
        {{"a.bik", "-o", ""}, "option -o needs a value"},
        {{"a.bik", "-c"}, "option -c needs a value"},
        {{"-q"}, "option -q needs a value"},
        {{"a.bik", "-k"}, "option -k needs a value"},
        {{"-y", "--quiet"}, "no source movie given"},
        {{"-o", "x.avi", "a.bik", "b.bik"},
         "-o names the target of a single source; use -d FOLDER for several"},
        {{"-o", "x.avi", "-d", "out", "a.bik"}, "-o and -d cannot be used together"},
        {{"-c", "toolong", "a.bik"}, "-c toolong: not a four-character code"},
        {{"-c", "", "a.bik"}, "-c : not a four-character code"},
        {{"-q", "101", "a.bik"}, "-q 101: the quality is a number from 0 to 100"},
        {{"-q", "-1", "a.bik"}, "-q -1: the quality is a number from 0 to 100"},
        {{"-q", "5x", "a.bik"}, "-q 5x: the quality is a number from 0 to 100"},
        {{"-q", "99999999999999999999", "a.bik"},
         "-q 99999999999999999999: the quality is a number from 0 to 100"},
        {{"-k", "0", "a.bik"}, "-k 0: the key-frame distance is a number from 1 to 1000000"},
        {{"a.bik", "-f"}, "option -f needs a value"},
        {{"-f", "mp4", "a.bik"}, "-f mp4: the format is avi, png, tga or wav"},
        {{"a.bik", "-j"}, "option -j needs a value"},
        {{"-j", "0", "a.bik"}, "-j 0: the number of sources at once is 1 to 64"},
        {{"-j", "65", "a.bik"}, "-j 65: the number of sources at once is 1 to 64"},
        {{"-j", "2", "-j", "2", "a.bik"}, "option -j is given more than once"},
        {{"-o", "a.avi", "-o", "b.avi", "a.bik"}, "option -o is given more than once"},
        {{"-d", "x", "a.bik", "-d", "x"}, "option -d is given more than once"},
        {{"-q", "5", "-q", "5", "a.bik"}, "option -q is given more than once"},
        {{"-y", "a.bik", "-y"}, "option -y is given more than once"},
        {{"a.bik", "--progress"}, "option --progress needs a value"},
        {{"-n", "-y", "a.bik"},
         "-y and -n cannot be used together: -y converts every source again, -n keeps complete targets"},
        {{"/x", "a.bik", "-z"}, "unknown option -z"},
        {{"a.bik", "--progress", ""}, "option --progress needs a value"},
    };
    for (const Case& c : cases) {
        // Fresh options for each row keep a failed parse from influencing the next one.
        ConvertOptions options;
        // Starting with leftover text shows that the parser sets the message itself and does not
        // rely on the caller to clear it.
        std::string error = "stale";
        EXPECT_EQ(Parse(c.args, &options, &error), CommandAction::UsageError) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// One options object goes through all these calls without being reset by the test. The
// expectations therefore also require ParseCommandLine to start from defaults each time; values
// that piled up would break the later checks.
TEST(CommandLine, ActionsAndValues) {
    ConvertOptions options;
    std::string error;
    // Help takes effect as soon as it is read, so the unknown -x behind it is not reported. The
    // repeated -y further down stands before its /? and so wins as an error.
    EXPECT_EQ(Parse({"a.bik", "-h", "-x"}, &options, &error), CommandAction::Help);
    EXPECT_EQ(Parse({"--help"}, &options, &error), CommandAction::Help);
    EXPECT_EQ(Parse({"-y", "-y", "/?"}, &options, &error),
              CommandAction::UsageError); // the repeat comes first
    EXPECT_EQ(Parse({"a.bik", "/?"}, &options, &error), CommandAction::Help);
    EXPECT_EQ(Parse({"--version", "a.bik"}, &options, &error), CommandAction::Version);
    EXPECT_EQ(Parse({"--codecs"}, &options, &error), CommandAction::ListCodecs);
    EXPECT_TRUE(options.warnings.empty());
    // Unlike -h, --codecs lets parsing go on: a source after it adds a warning, and a bad option
    // after it still turns the result into a usage error.
    EXPECT_EQ(Parse({"--codecs", "a.bik"}, &options, &error), CommandAction::ListCodecs);
    EXPECT_EQ(
        options.warnings,
        std::vector<std::string>{"--codecs only lists the compressors; the sources given are not converted"});
    // After --, "/?" and "-h" are sources.
    ASSERT_EQ(Parse({"--", "/?", "-h"}, &options, &error), CommandAction::Convert);
    EXPECT_EQ(options.sources, (std::vector<std::string>{"/?", "-h"}));
    // An option error after --codecs is still an error.
    EXPECT_EQ(Parse({"--codecs", "-z"}, &options, &error), CommandAction::UsageError);

    ASSERT_EQ(
        Parse({"-y", "-d", "out", "-c", "cvid", "-q", "75", "-k", "12", "--quiet", "a.bik", "--", "-b.bik"},
              &options, &error),
        CommandAction::Convert);
    // Sources from before and after -- end up in one list, in the order given.
    EXPECT_EQ(options.sources, (std::vector<std::string>{"a.bik", "-b.bik"}));
    EXPECT_TRUE(options.overwrite);
    EXPECT_TRUE(options.quiet);
    EXPECT_EQ(options.targetFolder, "out");
    EXPECT_EQ(FourCcText(options.compressor), "cvid");
    EXPECT_EQ(options.quality, 75);
    EXPECT_EQ(options.keyFrameEvery, 12);
    EXPECT_TRUE(options.warnings.empty()); // a compressor takes -q and -k

    // The -y of the previous call must be gone by now, since -y and -n exclude each other.
    ASSERT_EQ(Parse({"-n", "--progress", "-", "a.bik"}, &options, &error), CommandAction::Convert);
    EXPECT_TRUE(options.skipComplete);
    // A lone dash is accepted as the value of --progress and is not mistaken for an option.
    EXPECT_EQ(options.progressFile, "-");

    // Full frames have no quality and no key frames: a warning, not silence.
    const struct {
        std::vector<const char*> args;
        // The expected list is compared whole, so a row also fails on an extra warning. Both
        // options being ignored gives one joint warning, not two, and the mrle row expects none
        // because a real compressor uses both values.
        std::vector<std::string> warnings;
    } ignored[] = {
        {{"-q", "50", "a.bik"}, {"-q has no effect on full frames; ignored"}},
        {{"-c", "dib", "-k", "5", "a.bik"}, {"-k has no effect on full frames; ignored"}},
        {{"-c", "full", "-k", "5", "-q", "0", "a.bik"}, {"-q and -k have no effect on full frames; ignored"}},
        {{"-c", "mrle", "-k", "5", "-q", "0", "a.bik"}, {}},
    };
    for (const auto& c : ignored) {
        // An option without effect must not stop the conversion: the action stays Convert and only
        // the warnings differ.
        ASSERT_EQ(Parse(c.args, &options, &error), CommandAction::Convert);
        // The second argument labels a failing row, so a new row needs at least two arguments.
        EXPECT_EQ(options.warnings, c.warnings) << c.args[1];
    }

    // Defaults: full frames, the compressor's own quality and key frames, nothing overwritten.
    ASSERT_EQ(Parse({"a.bik"}, &options, &error), CommandAction::Convert);
    // The preceding call chose mrle with quality 0 and distance 5, so these defaults hold only if
    // the parser has reset them.
    EXPECT_EQ(options.compressor, FourCcFullFrames);
    // -1 marks a quality that was not given; 0 cannot serve for that because -q 0 is a valid
    // choice.
    EXPECT_EQ(options.quality, -1);
    EXPECT_EQ(options.keyFrameEvery, -1);
    EXPECT_FALSE(options.overwrite);
    EXPECT_FALSE(options.quiet);
    ASSERT_EQ(Parse({"-o", "x.avi", "a.bik"}, &options, &error), CommandAction::Convert);
    EXPECT_EQ(options.targetFile, "x.avi");
}

TEST(CommandLine, FormatJobsAndWhatEachSourcesProcessIsGiven) {
    ConvertOptions options;
    std::string error;
    ASSERT_EQ(Parse({"a.bik"}, &options, &error), CommandAction::Convert);
    EXPECT_EQ(options.format, OutputFormat::Avi);
    EXPECT_EQ(options.jobs, 1);
    ASSERT_EQ(Parse({"-j", "4", "-f", "PNG", "-y", "--progress", "p.txt", "a.bik", "-d", "out dir", "--quiet",
                     "--", "-b.bik"},
                    &options, &error),
              CommandAction::Convert);
    // The format name is matched without regard to case: PNG is accepted although the error text
    // lists png.
    EXPECT_EQ(options.format, OutputFormat::Png);
    EXPECT_EQ(options.jobs, 4);
    // These are the arguments handed on to the process of each source, with their order and
    // spelling kept. Left out are -j 4, which concerns the batch itself, --progress with its file,
    // the sources and the -- marker. "out dir" stays one element, still without quotes.
    EXPECT_EQ(options.sharedArgs, (std::vector<std::string>{"-f", "PNG", "-y", "-d", "out dir", "--quiet"}));
    EXPECT_EQ(options.sources, (std::vector<std::string>{"a.bik", "-b.bik"}));
    // The batch itself would write the progress file; its processes do not.
    EXPECT_EQ(options.warnings,
              (std::vector<std::string>{"--progress is not written by a -j batch; ignored"}));
}

TEST(CommandLine, WhatABatchTellsTheProcessOfASource) {
    ConvertOptions options;
    std::string error;
    ASSERT_EQ(
        Parse({"-d", "out", "--stop-events", "12:34", "--taken-by", "a\\intro.bik", "--", "b\\intro.bik"},
              &options, &error),
        CommandAction::Convert);
    EXPECT_EQ(options.stopEvents, "12:34");
    EXPECT_EQ(options.takenBy, "a\\intro.bik");
    // --stop-events and --taken-by are kept in their own fields and stay out of the shared
    // arguments, as they are meant for one process and not for passing on.
    EXPECT_EQ(options.sharedArgs, (std::vector<std::string>{"-d", "out"}));
    EXPECT_EQ(options.sources, (std::vector<std::string>{"b\\intro.bik"}));
}

TEST(FourCc, ParsedPaddedAndCompared) {
    uint32_t code = 0;
    ASSERT_TRUE(ParseFourCc("DIB ", &code));
    EXPECT_EQ(code, FourCcFullFrames);
    // Short codes are padded with spaces, so "DIB" and "DIB " give the same value.
    ASSERT_TRUE(ParseFourCc("DIB", &code));
    EXPECT_EQ(code, FourCcFullFrames);
    // "full" in any case is another spelling of full frames and yields the same code as DIB.
    ASSERT_TRUE(ParseFourCc("FuLl", &code));
    EXPECT_EQ(code, FourCcFullFrames);
    for (const char* dib : {"dib", "Dib ", "dIb"}) {
        ASSERT_TRUE(ParseFourCc(dib, &code));
        EXPECT_EQ(code, FourCcFullFrames) << dib;
    }
    ASSERT_TRUE(ParseFourCc("cvid", &code));
    // The first character lands in the lowest byte: c is 0x63, v 0x76, i 0x69 and d 0x64. The
    // lower case is kept here; only the full-frame names are folded to one value.
    EXPECT_EQ(code, 0x64697663u);
    EXPECT_FALSE(ParseFourCc("", &code));
    EXPECT_FALSE(ParseFourCc("cvid2", &code));
    // Length alone is not enough: three characters would be padded, but the tab is refused.
    EXPECT_FALSE(ParseFourCc("a\tb", &code));
    // Read from the lowest byte up, this is 0x44 D, 0x49 I, 0x42 B and 0x01. The last is not
    // printable and is shown as a question mark.
    EXPECT_EQ(FourCcText(0x01424944), "DIB?");
    EXPECT_TRUE(SameFourCc(0x64697663u, 0x44495643u)); // cvid, CVID
    // The second value spells mrle, so ignoring case does not make it equal to cvid.
    EXPECT_FALSE(SameFourCc(0x64697663u, 0x656c726du));
}

TEST(Targets, DerivedFromSourceFolderOrOption) {
    ConvertOptions beside;
    ConvertOptions folder;
    folder.targetFolder = "out";
    ConvertOptions folderWithSlash;
    folderWithSlash.targetFolder = "C:\\movies\\";
    ConvertOptions file;
    file.targetFile = "D:\\x.avi";
    // The extension is looked for in the file name only: the dot in C:\Game.v2 does not count, and
    // of movie.part1.bik only .bik is replaced. A name that begins with its only dot has no
    // extension, so .bik becomes .bik.avi. In C:intro.bik the colon ends the folder part, just as
    // a slash would.
    struct Case {
        const char* source;
        // This is a reference, so the options objects must be declared before the table and
        // outlive it.
        const ConvertOptions& options;
        const char* target;
    } cases[] = {
        {"intro.bik", beside, "intro.avi"},
        {"C:\\Game\\Movies\\INTRO.BIK", beside, "C:\\Game\\Movies\\INTRO.avi"},
        {"C:\\Game.v2\\intro", beside, "C:\\Game.v2\\intro.avi"},
        {"movie.part1.bik", beside, "movie.part1.avi"},
        {"C:\\m\\.bik", beside, "C:\\m\\.bik.avi"},
        {"C:\\Game\\intro.bik", folder, "out\\intro.avi"},
        {"Z:/a/b/end.bik", folderWithSlash, "C:\\movies\\end.avi"},
        {"C:intro.bik", folder, "out\\intro.avi"},
        {"intro.bik", file, "D:\\x.avi"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TargetPathFor(c.source, c.options), c.target) << c.source;
    ConvertOptions drive;
    drive.targetFolder = "E:";
    // No backslash is inserted after a bare drive: E:b.avi lies in the current folder of drive E,
    // while E:\b.avi would lie in its root.
    EXPECT_EQ(TargetPathFor("a\\b.bik", drive), "E:b.avi");
    EXPECT_EQ(FileNamePart("C:\\a/b\\c.bik"), "c.bik");

    // Image sequences go into a folder named after the source; -f wav gives NAME.wav.
    ConvertOptions images;
    images.format = OutputFormat::Tga;
    EXPECT_EQ(TargetPathFor("C:\\Game\\INTRO.BIK", images), "C:\\Game\\INTRO");
    images.targetFolder = "out";
    EXPECT_EQ(TargetPathFor("C:\\Game\\intro.bik", images), "out\\intro");
    // The folder is cleared first because -o and -d exclude each other on the command line.
    images.targetFolder.clear();
    images.targetFile = "frames";
    EXPECT_EQ(TargetPathFor("C:\\Game\\intro.bik", images), "frames");
    ConvertOptions sound;
    sound.format = OutputFormat::Wav;
    EXPECT_EQ(TargetPathFor("m.part1.bik", sound), "m.part1.wav");
    EXPECT_EQ(SequenceBaseName("C:\\Game\\intro.bik"), "intro");
    // The leading-dot rule of TargetPathFor holds here too: the name would otherwise come out
    // empty.
    EXPECT_EQ(SequenceBaseName("C:\\m\\.bik"), ".bik");
    EXPECT_TRUE(SameWindowsPath("C:\\Out\\A.avi", "c:/out/a.AVI"));
    EXPECT_FALSE(SameWindowsPath("C:\\out\\a.avi", "C:\\out\\b.avi"));
    // One path is a prefix of the other, so the comparison must also take in the length.
    EXPECT_FALSE(SameWindowsPath("C:\\out\\a.avi", "C:\\out\\a.avi2"));
    EXPECT_TRUE(HasWildcard("C:\\Movies\\*.bik"));
    EXPECT_TRUE(HasWildcard("intro?.bik"));
    EXPECT_FALSE(HasWildcard("C:\\what?\\intro.bik")); // only the file name is expanded
    EXPECT_FALSE(HasWildcard("intro.bik"));
}

TEST(Compressor, SettingsFromOptions) {
    ConvertOptions options;
    CompressOptionValues settings = SettingsFor(options);
    EXPECT_EQ(settings.fccHandler, FourCcFullFrames);
    // The -1 for "not given" turns into all bits set, which asks the compressor for its own
    // default quality.
    EXPECT_EQ(settings.quality, 0xFFFFFFFFu);
    EXPECT_EQ(settings.keyFrameEvery, 0u);
    EXPECT_EQ(settings.flags, 0u);
    options.quality = 0;
    options.keyFrameEvery = 15;
    settings = SettingsFor(options);
    EXPECT_EQ(settings.quality, 0u);
    EXPECT_EQ(settings.keyFrameEvery, 15u);
    // Flag 0x4 goes along with a key-frame distance; without one, both the flag and the distance
    // stay 0, as checked above.
    EXPECT_EQ(settings.flags, 0x4u);
    options.quality = 100;
    // Percent is scaled by 100, so the range 0 to 100 becomes 0 to 10000.
    EXPECT_EQ(SettingsFor(options).quality, 10000u);
}

TEST(ExitCodes, BatchFolding) {
    int batch = ExitConverted;
    for (int code : {0, 2, 1, 0})
        batch = FoldExitCode(batch, code);
    // The successful 0 at the end of the list must not wipe out the failures before it.
    EXPECT_EQ(batch, ExitTargetFailed);
    EXPECT_EQ(FoldExitCode(batch, ExitStopped), ExitStopped);
    // A stop outranks a failure whichever of the two comes first, so both argument orders are
    // tried.
    EXPECT_EQ(FoldExitCode(ExitStopped, ExitSourceFailed), ExitStopped);
}

TEST(Texts, TargetExtensionAndInterfaceErrors) {
    // The bare name ".avi" passes here, although TargetPathFor treats a leading dot as part of the
    // name.
    for (const char* name : {"out.avi", "OUT.AVI", "C:\\x y\\a.Avi", ".avi"})
        EXPECT_TRUE(HasAviExtension(name)) << name;
    for (const char* name : {"out.wav", "out.mp4", "out.mkv", "avi", "out.avi.part", "outavi", ""})
        EXPECT_FALSE(HasAviExtension(name)) << name;
    EXPECT_EQ(AviErrorText(0x80044066),
              "the compressor does not take 24-bit frames of this size (AVIERR_BADFORMAT)");
    EXPECT_EQ(AviErrorText(0x80044071), "no such compressor is installed (AVIERR_NOCOMPRESSOR)");
    // A code without a text of its own falls back to its hexadecimal value, so the user still has
    // something to look up.
    EXPECT_EQ(AviErrorText(0x80004005), "AVI file interface error 0x80004005");
}

TEST(Texts, UsageNamesEveryOption) {
    const std::string usage = UsageText;
    // The line breaks inside these strings tie the text to whole lines of the usage; a match in
    // the middle of a sentence would not do.
    for (const char* line :
         {"\n  -n           skip sources whose target already holds the whole movie", "\n  --progress FILE\n",
          "\n  -h, --help, /?\n", "\n  --           what follows is a source, even when it starts with -\n",
          "A source may hold the wildcards * and ? in its file name",
          "Text goes to a console as Unicode and to a pipe or a file as UTF-8."})
        EXPECT_NE(usage.find(line), std::string::npos) << line;
}

TEST(Texts, ProgressDoneAndSummary) {
    // A width of 0 means no limit. The percentage is padded to three places so that the line does
    // not jump as it grows.
    EXPECT_EQ(ProgressLine("intro.bik", 45, 450, 1000, 120.4, 0),
              "intro.bik:  45% 450/1000 frames 120 frames/s");
    // Cut from the left to fit the console; the counts always show.
    const std::string cut = ProgressLine("C:\\very\\long\\folder\\intro.bik", 100, 1000, 1000, 99.6, 50);
    // The part from the colon on takes 36 of the 50 columns. The remaining 14 hold three dots and
    // the last 11 characters of the path. The rate of 99.6 is rounded to 100.
    EXPECT_EQ(cut, "...r\\intro.bik: 100% 1000/1000 frames 100 frames/s");
    EXPECT_EQ(cut.size(), 50u);
    EXPECT_EQ(ProgressLine("a.bik", 0, 0, 10, 0, 200), "a.bik:   0% 0/10 frames 0 frames/s");
    EXPECT_EQ(ProgressLine("abcdefghij.bik", 1, 1, 10, 5, 42), "...efghij.bik:   1% 1/10 frames 5 frames/s");
    // A console narrower than the counts gets the counts cut: the line never wraps.
    EXPECT_EQ(ProgressLine("abc.bik", 1, 1, 10, 5, 20), "  1% 1/10 frames 5 f");
    // Names are cut by characters, never inside one: "Вступление 1.bik" is 16 characters, 28 bytes.
    EXPECT_EQ(ProgressLine("Вступление 1.bik", 5, 1, 20, 3, 40), "...ие 1.bik:   5% 1/20 frames 3 frames/s");
    // The 16 characters of the name and the 29 of the counts fill exactly 45 columns, so nothing
    // is cut. Counting the 28 bytes instead would give 57 and shorten the name needlessly.
    EXPECT_EQ(ProgressLine("Вступление 1.bik", 5, 1, 20, 3, 45),
              "Вступление 1.bik:   5% 1/20 frames 3 frames/s");

    EXPECT_EQ(ProgressBlock("C:\\m\\intro.bik", 450, 1000, 45, 120.44, 92160000, false),
              "source=C:\\m\\intro.bik\nframe=450\ntotal_frames=1000\npercent=45\nfps=120.4\n"
              "out_bytes=92160000\nprogress=continue\n");
    // A line break in a name would split its entry and upset a reader that takes one key per line,
    // so it is replaced. A negative rate is written as 0.0.
    EXPECT_EQ(ProgressBlock("a\nb.bik", 0, 0, 0, -1, 0, true),
              "source=a?b.bik\nframe=0\ntotal_frames=0\npercent=0\nfps=0.0\nout_bytes=0\nprogress=end\n");

    EXPECT_EQ(SizeText(312), "312 bytes");
    EXPECT_EQ(SizeText(1023), "1023 bytes");
    // The unit changes at exactly 1024. Bytes and KiB are whole numbers, while MiB and GiB carry
    // one decimal: 92160000 / 1048576 is 87.89, shown as 87.9.
    EXPECT_EQ(SizeText(1024), "1 KiB");
    EXPECT_EQ(SizeText(850 * 1024), "850 KiB");
    EXPECT_EQ(SizeText(92160000), "87.9 MiB");
    EXPECT_EQ(SizeText(2040109465ull), "1.9 GiB");
    // GiB is the largest unit, so 5 * 1024 GiB is written out in full.
    EXPECT_EQ(SizeText(5ull << 40), "5120.0 GiB");
    EXPECT_EQ(DoneLine("intro.bik", "intro.avi", 1000, 92160000, 8.13),
              "intro.bik -> intro.avi: 1000 frames, 87.9 MiB, 8.1 s, 123 frames/s");
    EXPECT_EQ(SkippedLine("a.bik", "out\\a.avi", 1), "a.bik: skipped, out\\a.avi already holds its 1 frame");
    EXPECT_EQ(SkippedLine("a.bik", "a.avi", 10), "a.bik: skipped, a.avi already holds its 10 frames");
    BatchCounts counts;
    counts.converted = 3;
    EXPECT_EQ(SummaryLine(counts), "3 of 3 movies converted");
    counts = {1, 1, 1, 1, 1};
    // The total is the sum of the five counts. Counts of zero are left out of the line, as the
    // other summaries show.
    EXPECT_EQ(SummaryLine(counts), "1 of 5 movies converted, 1 skipped, 1 failed, 1 stopped, 1 not started");
    counts = {0, 0, 1, 0, 0};
    // Singular or plural follows the total, not the number converted: 0 of 1 is still "movie".
    EXPECT_EQ(SummaryLine(counts), "0 of 1 movie converted, 1 failed");
    counts = {0, 2, 0, 0, 0};
    EXPECT_EQ(SummaryLine(counts), "0 of 2 movies converted, 2 skipped");
}

// One rule for the sequential and the -j batch: a later source of a target is refused only when an
// earlier one took it, and a -j batch waits while an earlier one has not settled.
TEST(TargetClaims, AnEarlierSourceTakesTheTargetOnlyOnceItClaimsIt) {
    TargetClaims claims;
    // The order of the Add calls decides which source counts as earlier; the returned number
    // stands for the source in later calls.
    const size_t a = claims.Add("a\\intro.bik", "C:\\out\\intro.avi");
    // The same target with other slashes and letter case must be recognised as the same file.
    const size_t b = claims.Add("b\\intro.bik", "c:/OUT/Intro.avi");
    const size_t c = claims.Add("c\\intro.bik", "C:\\out\\intro.avi");
    const size_t other = claims.Add("outro.bik", "C:\\out\\outro.avi");
    std::string holder;
    EXPECT_EQ(claims.MayWrite(a, &holder), TargetClaims::Free);
    EXPECT_EQ(claims.MayWrite(b, &holder), TargetClaims::NotYet); // a has not settled
    EXPECT_EQ(claims.MayWrite(other, &holder), TargetClaims::Free);

    claims.Drop(a); // a broken source takes nothing
    EXPECT_EQ(claims.MayWrite(b, &holder), TargetClaims::Free);
    // With a out of the way, c now has to wait for b, the next earlier source of that target.
    EXPECT_EQ(claims.MayWrite(c, &holder), TargetClaims::NotYet);
    claims.Claim(b);
    EXPECT_EQ(claims.MayWrite(c, &holder), TargetClaims::Taken);
    EXPECT_EQ(holder, "b\\intro.bik");

    // A source refused is dropped; the one that took the target still holds it for later ones.
    claims.Drop(c);
    const size_t d = claims.Add("d\\intro.bik", "C:\\OUT\\INTRO.AVI");
    // Emptied so that the check below shows MayWrite filling in the holder again.
    holder.clear();
    EXPECT_EQ(claims.MayWrite(d, &holder), TargetClaims::Taken);
    EXPECT_EQ(holder, "b\\intro.bik");
}

TEST(ParallelSchedule, ASourceThatIsNotReadyHoldsBackTheOnesAfterIt) {
    // Three sources and three places: a start can be held back here only by readiness, not by the
    // number already running.
    ParallelSchedule s(3, 3);
    bool secondReady = false;
    // secondReady is captured by reference, so setting it further down changes the answer of this
    // same function.
    const auto ready = [&](size_t source) { return source != 1 || secondReady; };
    EXPECT_EQ(s.NextToStart(ready), 0);
    // Source 2 is ready and there is room for it, but source 1 before it is not, so nothing starts
    // and -1 is returned.
    EXPECT_EQ(s.NextToStart(ready), -1); // sources start in their order
    // Source 0 is still running and two others have not started.
    EXPECT_FALSE(s.Finished());
    s.Ended(0, 1);
    secondReady = true;
    EXPECT_EQ(s.NextToStart(ready), 1);
    EXPECT_EQ(s.NextToStart(ready), 2);
    s.Ended(1, 0);
    s.Ended(2, 0);
    EXPECT_TRUE(s.Finished());
    // The 1 from source 0 survives the two later successes.
    EXPECT_EQ(s.ExitCode(), 1);
}
