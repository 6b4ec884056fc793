// What LumerinConvert gives scripts, apart from the platform: frame ranges, movie facts as text
// and JSON, and the lines between a -j batch and its worker processes.
#include "FrameRange.h"
#include "MovieInfo.h"
#include "WorkerProtocol.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Pins down the text that scripts see and send: frame and time ranges, movie facts as JSON or a
// table, and worker lines. Range text is parsed into a RangeRequest, which ResolveRange turns into
// a first frame and a count with the movie's length and rate. `Movie` and `Broken` build the facts
// that InfoJson and InfoTable print. Worker messages are encoded, decoded and compared, and a
// LineSplitter cuts a byte stream back into lines. The tests use tables of cases or literal
// expected text, and no movie is opened.
TEST(FrameRanges, FrameNumbersWithOpenEnds) {
    const struct {
        const char* text;
        bool ok, hasStart, hasEnd;
        // An open side is expected to leave its number at 0, so only `hasStart` and `hasEnd` tell
        // an open end from frame 0. The largest frame number is 4294967295; one more is refused,
        // not wrapped.
        uint32_t first, last;
    } cases[] = {
        {"100-499", true, true, true, 100, 499},
        {"100-", true, true, false, 100, 0},
        {"-499", true, false, true, 0, 499},
        {"7-7", true, true, true, 7, 7},
        {"0-4294967295", true, true, true, 0, 4294967295u},
        {"", false, false, false, 0, 0},
        {"-", false, false, false, 0, 0},
        {"5", false, false, false, 0, 0},
        {"5-3", false, false, false, 0, 0},
        {"1-2-3", false, false, false, 0, 0},
        {"1--2", false, false, false, 0, 0},
        {" 1-2", false, false, false, 0, 0},
        {"+1-2", false, false, false, 0, 0},
        {"a-b", false, false, false, 0, 0},
        {"1.5-2", false, false, false, 0, 0},
        {"4294967296-", false, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RangeRequest range;
        std::string error;
        ASSERT_EQ(ParseFrameRange(c.text, &range, &error), c.ok) << error;
        if (!c.ok) {
            // rfind with position 0 asks whether the text starts with the prefix, so 5-3 must
            // report "--frames 5-3: " and the words after it stay free.
            EXPECT_EQ(error.rfind(std::string("--frames ") + c.text + ": ", 0), 0u) << error;
            continue;
        }
        EXPECT_EQ(range.kind, RangeRequest::Kind::Frames);
        EXPECT_EQ(range.hasStart, c.hasStart);
        EXPECT_EQ(range.hasEnd, c.hasEnd);
        EXPECT_EQ(range.firstFrame, c.first);
        EXPECT_EQ(range.lastFrame, c.last);
    }
}

TEST(FrameRanges, TimesInSecondsOrClockForm) {
    // Each side's value / 10^decimals seconds; an open side is marked by decimals 99.
    const struct {
        const char* text;
        bool ok;
        // 1:02:03.5 is 3600 + 120 + 3.5 = 3723.5 s, so value 37235 with 1 decimal; 2:00.250 keeps
        // its trailing zero as 120250 with 3. A whole number and a power of ten hold the time
        // without rounding.
        uint64_t start;
        uint32_t startDecimals;
        uint64_t end;
        uint32_t endDecimals;
    } cases[] = {
        {"12.5-20", true, 125, 1, 20, 0},
        {"1:30-2:00.250", true, 90, 0, 120250, 3},
        {"1:02:03.5-", true, 37235, 1, 0, 99},
        {"-90", true, 0, 99, 90, 0},
        {"90:00-100:00", true, 5400, 0, 6000, 0}, // minutes alone may pass 59
        {"0-0.000000001", true, 0, 0, 1, 9},
        {"10:00:00-10:00:00.001", true, 36000, 0, 36000001, 3},
        {"5-5", false, 0, 0, 0, 0},
        {"10-5", false, 0, 0, 0, 0},
        {"1.50-1.5", false, 0, 0, 0, 0},
        {"1:60-", false, 0, 0, 0, 0},
        {"1:5-", false, 0, 0, 0, 0},
        {"1:60:00-", false, 0, 0, 0, 0},
        {"1:2:03-", false, 0, 0, 0, 0},
        {"1:00:00:00-", false, 0, 0, 0, 0},
        {"1.-2", false, 0, 0, 0, 0},
        {".5-2", false, 0, 0, 0, 0},
        {"1.0000000001-", false, 0, 0, 0, 0},
        {"1,5-2", false, 0, 0, 0, 0},
        {"-", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
        {"1:-2", false, 0, 0, 0, 0},
        {"1e3-", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RangeRequest range;
        std::string error;
        // A time range stops before the end given, so 5-5 is empty and refused, while frames 7-7
        // is one frame. 1.50-1.5 fails too, as the sides compare by value and not by digits. Nine
        // decimals pass and ten are refused.
        ASSERT_EQ(ParseTimeRange(c.text, &range, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_EQ(error.rfind(std::string("--time ") + c.text + ": ", 0), 0u) << error;
            continue;
        }
        EXPECT_EQ(range.kind, RangeRequest::Kind::Time);
        EXPECT_EQ(range.hasStart, c.startDecimals != 99);
        EXPECT_EQ(range.hasEnd, c.endDecimals != 99);
        if (range.hasStart) {
            EXPECT_EQ(range.startTime.value, c.start);
            EXPECT_EQ(range.startTime.decimals, c.startDecimals);
        }
        if (range.hasEnd) {
            EXPECT_EQ(range.endTime.value, c.end);
            EXPECT_EQ(range.endTime.decimals, c.endDecimals);
        }
    }
}

// Both ends of a time range become the first frame starting at or after them, and the end frame is
// left out. For 2.001-3.001 at 15 a second, 30.015 rounds up to 31 and 45.015 to 46, so 31 is
// first and the count is 46 - 31 = 15. At 30000/1001, 1-2 gives 29.97 and 59.94, so frames 30 up
// to but not including 60.
TEST(FrameRanges, ResolvedAgainstTheMovie) {
    // Movie: frames, rate / divisor. Expected: first and count, or the start of the error.
    const struct {
        bool time;
        const char* text;
        uint32_t frames, rate, divisor;
        uint32_t first, count;
        // Null where the range must resolve. 9.95- at 15 a second gives 149.25, which rounds up to
        // 150, past the last frame 149; yet 9.95 s is still before the movie's end at 10 s, so it
        // gets a message of its own.
        const char* error;
    } cases[] = {
        {false, "100-", 300, 15, 1, 100, 200, nullptr},
        {false, "-0", 300, 15, 1, 0, 1, nullptr},
        {false, "299-299", 300, 15, 1, 299, 1, nullptr},
        {false, "-299", 300, 0, 1, 0, 300, nullptr}, // frame numbers need no rate
        {false, "300-", 300, 15, 1, 0, 0, "--frames 300-: outside the movie, which has 300 frames (0-299)"},
        {false, "0-300", 300, 15, 1, 0, 0, "--frames 0-300: outside the movie, which has 300 frames (0-299)"},
        {false, "0-", 0, 15, 1, 0, 0, "--frames 0-: outside the movie, which has 0 frames"},
        // A frame starts at i / 15 s: frame 30 exactly at 2 s is in, frame 45 at 3 s is out.
        {true, "2-3", 150, 15, 1, 30, 15, nullptr},
        {true, "2.001-3.001", 150, 15, 1, 31, 15, nullptr},
        // NTSC: frame i at i * 1001 / 30000 s; 1 s lies between frames 29 and 30.
        {true, "1-2", 300, 30000, 1001, 30, 30, nullptr},
        {true, "0:00-0:01", 300, 30000, 1001, 0, 30, nullptr},
        {true, "-10", 150, 15, 1, 0, 150, nullptr}, // up to the movie's end exactly
        {true, "9.9-", 150, 15, 1, 149, 1, nullptr},
        {true, "-10.001", 150, 15, 1, 0, 0,
         "--time -10.001: outside the movie; the movie has 150 frames, 10.000 s"},
        {true, "10-", 150, 15, 1, 0, 0, "--time 10-: outside the movie"},
        {true, "9:59:59-", 150, 15, 1, 0, 0, "--time 9:59:59-: outside the movie"},
        {true, "99999999999-", 150, 4294967295u, 1, 0, 0, "--time 99999999999-: outside the movie"},
        // Inside the last frame's time, but no frame starts there.
        {true, "9.95-", 150, 15, 1, 0, 0, "--time 9.95-: no frame starts in that time"},
        {true, "1.01-1.02", 150, 15, 1, 0, 0, "--time 1.01-1.02: no frame starts in that time"},
        {true, "1-2", 150, 0, 1, 0, 0, "--time 1-2: the movie has no frame rate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RangeRequest range;
        std::string error;
        ASSERT_TRUE(c.time ? ParseTimeRange(c.text, &range, &error)
                           : ParseFrameRange(c.text, &range, &error));
        FrameSpan span;
        const bool ok = ResolveRange(range, c.frames, c.rate, c.divisor, &span, &error);
        if (c.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(span.first, c.first);
        EXPECT_EQ(span.count, c.count);
    }
    FrameSpan whole;
    std::string error;
    // A default request stands for the whole movie: first 0 and a count of all 42 frames.
    ASSERT_TRUE(ResolveRange(RangeRequest(), 42, 15, 1, &whole, &error));
    EXPECT_EQ(whole.first, 0u);
    EXPECT_EQ(whole.count, 42u);
}

TEST(FrameRanges, FirstFrameIsExactWhereDoublesAreNot) {
    // Against 128-bit arithmetic over times and rates at the edges of their types.
    std::mt19937_64 random(26);
    // The generator has a fixed seed, so the 20000 rounds are the same on each run and a failure
    // can be repeated.
    for (int i = 0; i < 20000; i++) {
        RangeTime t;
        t.decimals = uint32_t(random() % 10);
        uint64_t scale = 1;
        for (uint32_t d = 0; d < t.decimals; d++)
            scale *= 10;
        t.value = random() % (100000000000ull * scale);
        // Each third round takes the largest rate and each fifth the largest divisor, so rounds
        // divisible by 15 have both. `| 1` and `+ 1` keep the random ones from being 0.
        const uint32_t rate = i % 3 ? uint32_t(random()) | 1 : 4294967295u;
        const uint32_t divisor = i % 5 ? uint32_t(random() % 100000) + 1 : 4294967295u;
        // The time is value / scale seconds and the rate is rate / divisor, so the frame position
        // is n / d. A 64-bit value times a 32-bit rate can need 96 bits.
        const unsigned __int128 n = (unsigned __int128)t.value * rate;
        const unsigned __int128 d = (unsigned __int128)scale * divisor;
        // Rounds up: 2.001 s at 15/1 has n = 30015 and d = 1000, and 31014 / 1000 gives 31; at
        // exactly 2 s, n = 30 and d = 1 give 30.
        const unsigned __int128 expected = (n + d - 1) / d;
        uint64_t frame = 0;
        const bool ok = FirstFrameAtOrAfter(t, rate, divisor, &frame);
        ASSERT_EQ(ok, expected <= 0xFFFFFFFFu)
            << t.value << " " << t.decimals << " " << rate << "/" << divisor;
        if (ok) {
            ASSERT_EQ(frame, uint64_t(expected));
        }
    }
}

MovieFacts Movie(const char* name, uint32_t width, uint32_t height, uint32_t rate, uint32_t divisor,
                 uint32_t frames, uint32_t soundRate, uint16_t bits, uint16_t channels, uint64_t bytes) {
    MovieFacts m;
    m.source = name;
    m.width = width;
    m.height = height;
    m.rate = rate;
    m.divisor = divisor;
    m.frames = frames;
    // A sound rate of 0 makes a movie without sound; the tests then pass `bits` and `channels` as
    // 0.
    m.sound = soundRate != 0;
    m.soundRate = soundRate;
    m.soundBits = bits;
    m.soundChannels = channels;
    m.fileBytes = bytes;
    return m;
}

MovieFacts Broken(const char* name, const char* error) {
    MovieFacts m;
    m.source = name;
    m.error = error;
    return m;
}

TEST(MovieInfo, JsonArrayWithNumbersAsNumbersAndEscapedNames) {
    const std::vector<MovieFacts> movies = {
        Movie("Movies\\intro.bik", 640, 480, 60000, 2002, 300, 22050, 16, 2, 12897234),
        Movie("\xd0\xb7\xd0\xb0\xd1\x81\xd1\x82\xd0\xb0\xd0\xb2\xd0\xba\xd0\xb0 \"1\".bik", 8, 8, 15, 1, 1, 0,
              0, 0, 1000),
        Broken("bad\tname.bik", "not a movie the Bink library can open"),
        Movie("still.bik", 1, 1, 0, 1, 1, 11025, 8, 1, 50),
    };
    // The whole text is compared, so key order and spacing count. 60000/2002 must come out reduced
    // by 2 to 30000/1001, which makes 300 frames last 300 * 1001 / 30000 = 10.01 s. A rate of 0
    // gives fps 0 and a null duration.
    EXPECT_EQ(
        InfoJson(movies),
        "[\n"
        "  {\"source\": \"Movies\\\\intro.bik\", \"width\": 640, \"height\": 480, \"frame_rate\": "
        "\"30000/1001\", \"frame_rate_num\": 30000, \"frame_rate_den\": 1001, \"fps\": 29.97002997, "
        "\"frames\": 300, \"duration\": 10.01, \"sound\": {\"rate\": 22050, \"bits\": 16, \"channels\": "
        "2}, \"file_size\": 12897234},\n"
        "  {\"source\": \"\xd0\xb7\xd0\xb0\xd1\x81\xd1\x82\xd0\xb0\xd0\xb2\xd0\xba\xd0\xb0 \\\"1\\\".bik\", "
        "\"width\": 8, \"height\": 8, \"frame_rate\": \"15/1\", \"frame_rate_num\": 15, \"frame_rate_den\": "
        "1, \"fps\": 15, \"frames\": 1, \"duration\": 0.066667, \"sound\": null, \"file_size\": 1000},\n"
        "  {\"source\": \"bad\\tname.bik\", \"error\": \"not a movie the Bink library can open\"},\n"
        "  {\"source\": \"still.bik\", \"width\": 1, \"height\": 1, \"frame_rate\": \"0/1\", "
        "\"frame_rate_num\": 0, \"frame_rate_den\": 1, \"fps\": 0, \"frames\": 1, \"duration\": null, "
        "\"sound\": {\"rate\": 11025, \"bits\": 8, \"channels\": 1}, \"file_size\": 50}\n"
        "]\n");
    EXPECT_EQ(InfoJson({}), "[]\n");
    EXPECT_EQ(JsonString(std::string("a\x01\x1f\r\n\"\\/\x7f", 9)), "\"a\\u0001\\u001f\\r\\n\\\"\\\\/\x7f\"");
}

TEST(MovieInfo, TableAlignedByCharactersWithoutTheSourcesThatFailed) {
    // File sizes change unit: 12897234 / 1048576 is shown as 12.3 MiB, 5000 / 1024 rounds to 5 KiB
    // and 1000 stays in bytes. A rate of 0 shows dashes for frames a second and duration.
    const std::vector<MovieFacts> movies = {
        Movie("intro.bik", 640, 480, 30000, 1001, 300, 22050, 16, 2, 12897234),
        Broken("gone.bik", "cannot be opened"),
        Movie("\xd0\xb7\xd0\xb0\xd1\x81\xd1\x82\xd0\xb0\xd0\xb2\xd0\xba\xd0\xb0.bik", 8, 8, 15, 1, 1, 44100,
              16, 6, 1000),
        Movie("z.bik", 64, 48, 0, 1, 12, 0, 0, 0, 5000),
    };
    // The Cyrillic name is 12 characters in 20 bytes.
    EXPECT_EQ(InfoTable(movies),
              "SOURCE        SIZE     RATE        FRAMES/S  FRAMES  DURATION  SOUND                          "
              "     FILE\n"
              "intro.bik     640x480  30000/1001    29.970     300  10.010 s  22050 Hz, 16 bit, stereo       "
              " 12.3 MiB\n"
              "\xd0\xb7\xd0\xb0\xd1\x81\xd1\x82\xd0\xb0\xd0\xb2\xd0\xba\xd0\xb0.bik  8x8      15/1          "
              "15.000       1   0.067 s  44100 Hz, 16 bit, 6 channels  1000 bytes\n"
              "z.bik         64x48    0/1                -      12         -  none                           "
              "    5 KiB\n");
    EXPECT_EQ(InfoTable({Broken("gone.bik", "cannot be opened")}), "");
}

TEST(WorkerLines, EveryMessageComesBackAsSent) {
    std::vector<WorkerMessage> messages(8);
    messages[0].index = 3;
    messages[0].source = "Movies\\intro.bik";
    messages[6].index = 4;
    messages[6].source = "b\\in\ttro.bik";
    messages[6].takenBy = "a\\intro 100%.bik";
    messages[7].kind = WorkerMessage::Kind::Claimed;
    messages[1].index = 4294967295u;
    messages[1].source = "a 100% \"odd\"\nname\r\x01\xd0\xb7.bik "; // spaces, %, line ends, UTF-8
    messages[2].kind = WorkerMessage::Kind::Progress;
    messages[2].done = 45;
    messages[2].total = 4294967295u;
    messages[3].kind = WorkerMessage::Kind::Skipped;
    messages[4].kind = WorkerMessage::Kind::Ended;
    messages[4].code = 3;
    messages[5].kind = WorkerMessage::Kind::Ended;
    messages[5].code = -1073741510;
    for (const WorkerMessage& m : messages) {
        const std::string line = EncodeWorkerMessage(m);
        SCOPED_TRACE(line);
        // The reader splits at line ends, so a name's own line ends must travel escaped and the
        // one newline must close the line.
        ASSERT_EQ(line.find('\n'), line.size() - 1);
        ASSERT_EQ(line.find('\r'), std::string::npos);
        // A fresh message: a field its kind does not carry must come back at its default.
        WorkerMessage back;
        ASSERT_TRUE(DecodeWorkerMessage(line, &back));
        EXPECT_EQ(back.kind, m.kind);
        EXPECT_EQ(back.index, m.index);
        EXPECT_EQ(back.source, m.source);
        EXPECT_EQ(back.takenBy, m.takenBy);
        EXPECT_EQ(back.done, m.done);
        EXPECT_EQ(back.total, m.total);
        EXPECT_EQ(back.code, m.code);
        // As a Windows worker's text stream writes it.
        ASSERT_TRUE(DecodeWorkerMessage(line.substr(0, line.size() - 1) + "\r\n", &back));
    }
    EXPECT_EQ(EncodeWorkerMessage(messages[2]), "progress 45 4294967295\n");
    EXPECT_EQ(EncodeWorkerMessage(messages[4]), "ended 3\n");
    // A tab parts the source from `takenBy`, so the tab inside the name is sent as %09 and the
    // percent sign as %25; backslashes and spaces stay as they are.
    EXPECT_EQ(EncodeWorkerMessage(messages[6]), "convert 4 b\\in%09tro.bik\ta\\intro 100%25.bik\n");
}

TEST(WorkerLines, AnythingElseIsRefused) {
    // Near misses of valid lines: a percent sign needs two hex digits, numbers must fit their type
    // and end at the space or line end, a tab must have a non-empty name on both sides, and a lone
    // \r in the middle does not end a line.
    for (const char* line : {"",
                             "\n",
                             "convert 3\n",
                             "convert 3 \n",
                             "convert x a.bik\n",
                             "convert 3 a%2.bik\n",
                             "convert 3 a%zz.bik\n",
                             "convert 4294967296 a.bik\n",
                             "progress 1\n",
                             "progress 1 2 3\n",
                             "progress -1 2\n",
                             "ended\n",
                             "ended 1x\n",
                             "ended 9999999999\n",
                             "skipped now\n",
                             "Skipped\n",
                             "skipped\t\n",
                             "claimed 1\n",
                             "convert 3 a\t\n",
                             "convert 3 \tb\n",
                             "convert 3 a\tb\tc\n",
                             "progress 1 2\rended 0\n",
                             "hello\n"}) {
        WorkerMessage m;
        EXPECT_FALSE(DecodeWorkerMessage(line, &m)) << line;
    }
}

TEST(WorkerLines, LinesCutAnywhereComeOutWhole) {
    const std::string stream = "progress 1 9\r\nskipped\nended 0\r\npartial";
    LineSplitter splitter;
    std::vector<std::string> lines;
    std::string line;
    for (char c : stream) {
        // One byte at a time is the hardest cut: \r and \n arrive apart, and the line must not
        // come out until \n is in.
        splitter.Add(&c, 1);
        while (splitter.Next(&line))
            lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"progress 1 9\r\n", "skipped\n", "ended 0\r\n"}));
    // The unfinished end stays in the splitter and is not handed out as a line.
    EXPECT_EQ(splitter.Rest(), "partial");
}

} // namespace
