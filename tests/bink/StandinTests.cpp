// The stand-in binkw32.dll as Lumerin sees it: linked through the import library, loaded from
// beside this program.
#include <windows.h>
#include <mmsystem.h>
#include <ddraw.h>

#include "BinkApi.h"
#include "../support/MovieFixtures.h"
#include "PixelFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// The converter's flags are the player's with 0x00084000 added. With those added bits an open
// obeys the track choice made by BinkSetSoundTrack; with the player's flags it does not, as
// WaveOutOnlyWhenChosenAndWanted checks.
static const uint32_t PLAYER_FLAGS = 0x08000000;
static const uint32_t CONVERTER_FLAGS = 0x08084000;

// Creates the folder on the first call and returns the same path afterwards. The process id keeps
// two runs at the same time apart, and the trailing backslash lets callers append a file name
// directly.
static std::string TestFolder() {
    static std::string folder;
    if (folder.empty()) {
        char temp[MAX_PATH];
        GetTempPathA(sizeof(temp), temp);
        folder = std::string(temp) + "standin-" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    return folder;
}

// Removes the movies and traces the tests wrote.
class RemoveTestFolder : public testing::Environment {
  public:
    // Runs once after the last test. The search also returns the entries "." and "..", on which
    // DeleteFileA simply fails. RemoveDirectoryA needs an empty folder, so a movie or trace still
    // held open would leave the folder behind.
    void TearDown() override {
        std::string folder = TestFolder();
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do
                DeleteFileA((folder + found.cFileName).c_str());
            while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(folder.c_str());
    }
};
// googletest takes ownership of the environment and deletes it, so it must not be deleted here.
// Registering it from a static initializer puts it in place before the tests are run.
static testing::Environment* const removeTestFolder = testing::AddGlobalTestEnvironment(new RemoveTestFolder);

// Replaces a file of the same name. The path is returned even when the file could not be created;
// the BinkOpen that follows then finds no movie there.
static std::string WriteMovieFile(const char* name, const std::vector<uint8_t>& bytes) {
    std::string path = TestFolder() + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return path;
}

// Reads in binary mode, so line ends arrive as they were written. A file that cannot be opened
// gives an empty string.
static std::string ReadText(const std::string& path) {
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    char piece[512];
    size_t got;
    while (f && (got = fread(piece, 1, sizeof(piece), f)) > 0)
        text.append(piece, got);
    if (f) fclose(f);
    return text;
}

// Waits (polling as the player does) until the library reports the next frame due; returns the
// milliseconds since `start`, or -1 after `limit` ms.
static long WaitUntilDue(HBINK movie, DWORD start, DWORD limit = 2000) {
    // BinkWait answers nonzero while the frame is not yet due. The unsigned difference now - start
    // stays right when timeGetTime wraps around. A timeout gives -1, which fails the lower bounds
    // the timing tests put on the result.
    for (;;) {
        // The clock is read after the answer: a frame reported due at that moment was due by then.
        bool due = !BinkWait(movie);
        DWORD now = timeGetTime();
        if (due) return (long)(now - start);
        if (now - start > limit) return -1;
        Sleep(1);
    }
}

TEST(StandinExports, DecoratedNamesFromTheDllBesideTheProgram) {
    // The import library has already loaded the DLL, so asking for its handle is enough and no
    // reference has to be given back.
    HMODULE dll = GetModuleHandleA("binkw32.dll");
    ASSERT_NE(nullptr, dll);
    char dllPath[MAX_PATH], exePath[MAX_PATH];
    GetModuleFileNameA(dll, dllPath, sizeof(dllPath));
    GetModuleFileNameA(nullptr, exePath, sizeof(exePath));
    std::string dllDir(dllPath), exeDir(exePath);
    dllDir.resize(dllDir.find_last_of('\\'));
    exeDir.resize(exeDir.find_last_of('\\'));
    EXPECT_EQ(exeDir, dllDir);
    // These are 32-bit __stdcall names: an underscore, the name, and the bytes of arguments after
    // the @. BinkCopyToBuffer takes seven 4-byte arguments, hence @28. A program linked against
    // the import library asks for exactly these strings, so one changed parameter list would keep
    // it from starting.
    const char* names[] = {"_BinkOpen@8",           "_BinkClose@4",        "_BinkDoFrame@4",
                           "_BinkNextFrame@4",      "_BinkWait@4",         "_BinkCopyToBuffer@28",
                           "_BinkPause@8",          "_BinkGoto@12",        "_BinkDDSurfaceType@4",
                           "_BinkSetSoundSystem@8", "_BinkOpenWaveOut@4",  "_BinkSetSoundTrack@8",
                           "_BinkOpenTrack@8",      "_BinkGetTrackData@8", "_BinkCloseTrack@4"};
    for (const char* name : names)
        EXPECT_NE(nullptr, (void*)GetProcAddress(dll, name)) << name;
    // The plain and half-decorated spellings must not resolve.
    for (const char* name : {"BinkOpen", "BinkOpen@8", "_BinkOpen"})
        EXPECT_EQ(nullptr, (void*)GetProcAddress(dll, name)) << name;
}

TEST(StandinOpen, RecordsDescribeTheMovie) {
    FixtureMovie fixture = MakeFixtureMovie(5, 3, 4, 30000, 1001, 22050, 8, 2);
    std::string path = WriteMovieFile("records.bik", fixture.bytes);
    HBINK movie = BinkOpen(path.c_str(), PLAYER_FLAGS);
    ASSERT_NE(nullptr, movie);
    // Reading the record as raw words pins the position of each field, which access by name would
    // not notice changing. The fourth word is the current frame, which starts at 1 and not 0.
    const uint32_t* words = (const uint32_t*)movie;
    const uint32_t expected[7] = {5, 3, 4, 1, 0, 30000, 1001};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(expected[i], words[i]) << "word " << i;
    // Track numbers start at 0 and the movie has one track, so 1 must give null.
    EXPECT_EQ(nullptr, BinkOpenTrack(movie, 1));
    HBINKTRACK track = BinkOpenTrack(movie, 0);
    ASSERT_NE(nullptr, track);
    size_t most = 0;
    for (const auto& a : fixture.audio)
        most = std::max(most, a.size());
    // The track repeats the sound format of the file, and maxSize is the largest audio size of a
    // single frame, the room a caller needs for BinkGetTrackData.
    EXPECT_EQ(22050u, track->frequency);
    EXPECT_EQ(8u, track->bits);
    EXPECT_EQ(2u, track->channels);
    EXPECT_EQ(most, track->maxSize);
    BinkCloseTrack(track);
    BinkClose(movie);

    // The path is a temporary string that lives until BinkOpen returns, so the library cannot rely
    // on the pointer after that. A movie without sound opens normally but has no track 0.
    HBINK silent =
        BinkOpen(WriteMovieFile("silent.bik", MakeFixtureMovie(2, 2, 2, 25, 1).bytes).c_str(), PLAYER_FLAGS);
    ASSERT_NE(nullptr, silent);
    EXPECT_EQ(nullptr, BinkOpenTrack(silent, 0));
    BinkClose(silent);
}

TEST(StandinOpen, AnythingButAWholeMovieGivesNull) {
    std::vector<uint8_t> good = MakeFixtureMovie(4, 4, 3, 25, 1, 8000).bytes;
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    std::vector<uint8_t> bink = good;
    memcpy(bink.data(), "BIKi", 4);
    std::vector<uint8_t> hostile = good;
    // The header now claims 8000 x 8000 x 3 = 192,000,000 bytes a frame, while the file holds 48
    // pixel bytes a frame. The open must refuse this.
    PutLe32(hostile, 8, 8000);
    PutLe32(hostile, 12, 8000);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty.bik", {}},
        {"garbage.bik", std::vector<uint8_t>(5000, 0x5A)},
        {"truncated.bik", truncated},
        {"real.bik", bink},
        {"hostile.bik", hostile},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nullptr, BinkOpen(WriteMovieFile(c.name, c.bytes).c_str(), PLAYER_FLAGS)) << c.name;
    // A missing file, a folder and a null name must all end in a null movie. A failed open leaves
    // nothing to close.
    EXPECT_EQ(nullptr, BinkOpen((TestFolder() + "missing.bik").c_str(), PLAYER_FLAGS));
    EXPECT_EQ(nullptr, BinkOpen(TestFolder().c_str(), PLAYER_FLAGS)) << "a folder";
    EXPECT_EQ(nullptr, BinkOpen(nullptr, PLAYER_FLAGS));
}

TEST(StandinFrames, NextFrameWrapsAndGotoPicksTheFrame) {
    FixtureMovie fixture = MakeFixtureMovie(3, 2, 4, 25, 1);
    HBINK movie = BinkOpen(WriteMovieFile("goto.bik", fixture.bytes).c_str(), PLAYER_FLAGS);
    ASSERT_NE(nullptr, movie);
    std::vector<uint8_t> picture(3 * 2 * 3);
    // Decodes the current frame and compares it with the fixture. Frame numbers count from 1 while
    // the fixture's vector counts from 0, hence frame - 1. The picture is zeroed first so that a
    // copy that wrote nothing cannot pass on the previous frame's pixels. The pitch of 9 is 3
    // pixels of 3 bytes.
    auto shows = [&](uint32_t frame) {
        std::fill(picture.begin(), picture.end(), 0);
        EXPECT_EQ(0, BinkDoFrame(movie));
        EXPECT_NE(0, BinkCopyToBuffer(movie, picture.data(), 9, 2, 0, 0, BINK_SURFACE24));
        EXPECT_EQ(fixture.frames[frame - 1], picture) << "frame " << frame;
    };
    // BinkDoFrame decodes the current frame without moving on; BinkNextFrame moves. After frame 4,
    // the last one, it goes back to 1.
    const uint32_t order[] = {1, 2, 3, 4, 1, 2};
    for (uint32_t frame : order) {
        EXPECT_EQ(frame, movie->currentFrame);
        shows(frame);
        BinkNextFrame(movie);
    }
    // Targets outside the movie are held at its ends: 0 lands on frame 1 and 99 on frame 4. Going
    // to the frame that is already current is allowed too.
    struct Case {
        uint32_t target, lands;
    } gotos[] = {{3, 3}, {0, 1}, {4, 4}, {1, 1}, {99, 4}};
    for (const Case& c : gotos) {
        BinkGoto(movie, c.target, 0);
        EXPECT_EQ(c.lands, movie->currentFrame) << "goto " << c.target;
        shows(c.lands);
    }
    BinkClose(movie);
}

TEST(StandinFrames, CopiesInto24And32BitBuffersWithLongerPitch) {
    const uint32_t width = 5, height = 3;
    FixtureMovie fixture = MakeFixtureMovie(width, height, 2, 25, 1);
    HBINK movie = BinkOpen(WriteMovieFile("copy.bik", fixture.bytes).c_str(), PLAYER_FLAGS);
    ASSERT_NE(nullptr, movie);
    std::vector<uint8_t> buffer(64 * 8, 0xEE);
    // Before the first BinkDoFrame there is no picture: the copy reports 0 and must leave the 0xEE
    // filling as it was.
    EXPECT_EQ(0, BinkCopyToBuffer(movie, buffer.data(), 64, 8, 0, 0, BINK_SURFACE24))
        << "nothing decoded yet";
    EXPECT_EQ(std::vector<uint8_t>(64 * 8, 0xEE), buffer);
    // Moving on without decoding skips frame 1, so the picture expected below is frame 2, at index
    // 1.
    BinkNextFrame(movie);
    BinkDoFrame(movie);
    const std::vector<uint8_t>& frame = fixture.frames[1];
    struct Case {
        uint32_t type, bpp;
        int32_t pitch;
        uint32_t destHeight;
    } cases[] = {
        // Packed rows of the whole frame (read straight into the buffer), then the others, which
        // go through the library's own copy, then packed again.
        {BINK_SURFACE24, 3, 15, 3}, {BINK_SURFACE24, 3, 24, 8}, {SURFACE_XRGB32, 4, 28, 8},
        {SURFACE_XRGB32, 4, 20, 2}, {BINK_SURFACE24, 3, 15, 8}, {BINK_SURFACE24, 3, 15, 2},
    };
    // The filling is renewed for each case, so bytes past a row's pixels and rows past the picture
    // show whether the copy strayed. With pitch 28 in 32 bits, 20 bytes are pixels and the last 8
    // must stay 0xEE. A destination of 2 rows takes the top two of the movie's 3; one of 8 rows
    // keeps the lower 5 untouched.
    for (const Case& c : cases) {
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        ASSERT_NE(0, BinkCopyToBuffer(movie, buffer.data(), c.pitch, c.destHeight, 0, 0, c.type));
        for (uint32_t y = 0; y < 8; y++)
            for (uint32_t x = 0; x < (uint32_t)c.pitch; x++) {
                // Works out each byte from its place. In 32 bits, row 1 byte 6 belongs to pixel 1,
                // channel 2, so it must equal frame[(1 * 5 + 1) * 3 + 2] = frame[20]. The fourth
                // byte of a 32-bit pixel is 0xFF; with 3 bytes a pixel the remainder never reaches
                // 3.
                uint8_t want = 0xEE;
                if (y < std::min(height, c.destHeight) && x < width * c.bpp)
                    want = x % c.bpp == 3 ? 0xFF : frame[(y * width + x / c.bpp) * 3 + x % c.bpp];
                ASSERT_EQ(want, buffer[y * c.pitch + x])
                    << "type " << c.type << " row " << y << " byte " << x;
            }
    }
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    // A frame is decoded by now, so here it is the surface type alone that makes the copy refuse.
    EXPECT_EQ(0, BinkCopyToBuffer(movie, buffer.data(), 64, 8, 0, 0, SURFACE_UNSUPPORTED));
    EXPECT_EQ(std::vector<uint8_t>(64 * 8, 0xEE), buffer);
    BinkClose(movie);
}

TEST(StandinFrames, ReadsFramesPastFourGigabytes) {
    // 100 frames of 4096x4096 make a 4.8 GB file, written sparse: a header, a marked frame
    // beyond 4 GB, and the end set with SetEndOfFile.
    const uint32_t side = 4096, frames = 100, marked = 96;
    // A frame takes 50,331,648 bytes. Frame 96 starts 95 frames after the header, at
    // 4,781,506,560, which is past 4,294,967,296. An offset cut to 32 bits would land near
    // 486,539,264, among zeros, and the mark would not be found.
    const uint64_t frameBytes = (uint64_t)side * side * 3;
    MovieHeader h = {};
    h.width = side;
    h.height = side;
    h.frameCount = frames;
    h.rateNum = 25;
    h.rateDiv = 1;
    uint8_t header[MOVIE_HEADER_SIZE];
    EncodeMovieHeader(h, header);
    std::string path = TestFolder() + "huge.bik";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written;
    WriteFile(file, header, sizeof(header), &written, nullptr);
    // The terminating zero is written too, so the start of the decoded picture can be compared as
    // a string.
    const char mark[] = "frame 96 starts here";
    LARGE_INTEGER at;
    at.QuadPart = MOVIE_HEADER_SIZE + (marked - 1) * frameBytes;
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    WriteFile(file, mark, sizeof(mark), &written, nullptr);
    // The movie has no sound, so the file ends right after the last frame with no audio table. The
    // length must match the header exactly or the open refuses the file. Bytes that were never
    // written read as zeros.
    at.QuadPart = MOVIE_HEADER_SIZE + frames * frameBytes;
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(file));
    CloseHandle(file);

    HBINK movie = BinkOpen(path.c_str(), PLAYER_FLAGS);
    ASSERT_NE(nullptr, movie);
    BinkGoto(movie, marked, 0);
    EXPECT_EQ(0, BinkDoFrame(movie));
    // A destination of one row is enough to see the mark and saves a second buffer of a whole 50
    // MB frame.
    std::vector<uint8_t> top(side * 3);
    ASSERT_NE(0, BinkCopyToBuffer(movie, top.data(), side * 3, 1, 0, 0, BINK_SURFACE24));
    EXPECT_STREQ(mark, (const char*)top.data());
    BinkNextFrame(movie);
    EXPECT_EQ(0, BinkDoFrame(movie));
    ASSERT_NE(0, BinkCopyToBuffer(movie, top.data(), side * 3, 1, 0, 0, BINK_SURFACE24));
    // Frame 97 was never written, so its top row is all zeros. This shows that the step to the
    // next frame also works beyond 4 GB and that the mark of frame 96 has not stayed in the
    // picture.
    EXPECT_EQ(std::vector<uint8_t>(side * 3, 0), top);
    BinkClose(movie);
    // The file can be deleted only once BinkClose has let go of it. It is too large to keep until
    // the other files are removed.
    DeleteFileA(path.c_str());
}

TEST(StandinTiming, FramesAreDueAtTheMovieRateAndNeverWhilePaused) {
    FixtureMovie fixture = MakeFixtureMovie(2, 2, 40, 25, 1);
    std::string path = WriteMovieFile("timing.bik", fixture.bytes);
    // The clock is read before the open, so the measured times can only come out longer than the
    // library's own, and a frame that seems early really is early.
    DWORD start = timeGetTime();
    HBINK movie = BinkOpen(path.c_str(), PLAYER_FLAGS);
    ASSERT_NE(nullptr, movie);
    std::vector<long> due;
    for (int k = 0; k <= 10; k++) {
        long at = WaitUntilDue(movie, start);
        // At 25 frames a second a frame lasts 40 ms. Frame 1 (k = 0) may be due at once and frame
        // 11 (k = 10) not before 400 ms.
        ASSERT_GE(at, 40 * k) << "frame " << k + 1 << " came early";
        due.push_back(at);
        BinkDoFrame(movie);
        BinkNextFrame(movie);
    }
    // Nine intervals lie between due[1] and due[10], ideally 360 / 9 = 40 ms. The average lets
    // single late wake-ups pass, while a schedule that adds each delay to the next frame would
    // drift past 48.
    double interval = (due[10] - due[1]) / 9.0;
    EXPECT_GE(interval, 38.0);
    EXPECT_LE(interval, 48.0);

    // Paused: the next frame is overdue, yet never reported due.
    EXPECT_EQ(1, BinkPause(movie, 1));
    for (int i = 0; i < 12; i++) {
        EXPECT_NE(0, BinkWait(movie));
        Sleep(10);
    }
    // Resumed: the clock starts again inside the call, so it is read before: a preemption
    // between the two must not shorten the measured interval.
    DWORD resumed = timeGetTime();
    EXPECT_EQ(0, BinkPause(movie, 0));
    EXPECT_EQ(0, BinkWait(movie));
    BinkDoFrame(movie);
    BinkNextFrame(movie);
    EXPECT_NE(0, BinkWait(movie));
    EXPECT_GE(WaitUntilDue(movie, resumed), 40);

    // Goto restarts the clock too: the frame is due at once, the next 40 ms later.
    Sleep(5);
    // Frame 21 must come 40 ms after the jump and not on the schedule from before it. The upper
    // bound leaves one more frame period for a slow wake-up.
    DWORD jumped = timeGetTime();
    BinkGoto(movie, 20, 0);
    EXPECT_EQ(0, BinkWait(movie));
    BinkDoFrame(movie);
    BinkNextFrame(movie);
    long next = WaitUntilDue(movie, jumped);
    EXPECT_GE(next, 40);
    EXPECT_LE(next, 80);
    BinkClose(movie);
}

TEST(StandinTiming, PlaybackTimeStartsAtTheFirstWaitAfterTheOpen) {
    FixtureMovie fixture = MakeFixtureMovie(2, 2, 10, 25, 1);
    std::string path = WriteMovieFile("late-start.bik", fixture.bytes);
    HBINK movie = BinkOpen(path.c_str(), PLAYER_FLAGS);
    ASSERT_NE(nullptr, movie);
    // A player busy setting up for 200 ms must not find five frames overdue.
    Sleep(200);
    // Had the clock started with the open, the frame after this one would be overdue already (200
    // ms against 40) and the second BinkWait would return 0. Reading the time before the first
    // BinkWait keeps the lower bound of 40 ms exact.
    DWORD first = timeGetTime();
    EXPECT_EQ(0, BinkWait(movie));
    BinkDoFrame(movie);
    BinkNextFrame(movie);
    EXPECT_NE(0, BinkWait(movie));
    long next = WaitUntilDue(movie, first);
    EXPECT_GE(next, 40);
    EXPECT_LE(next, 80);
    BinkClose(movie);
    DeleteFileA(path.c_str());
}

TEST(StandinSound, ConverterGetsEachFramesAudioBytes) {
    // The rates cover whole and broken frame lengths. 22050 / 25 is 882 samples, or 3528 bytes in
    // 16-bit stereo, for each frame. 44100 / 24 is 1837.5 samples, so the frames cannot all have
    // the same size.
    struct Case {
        uint32_t rate, bits, channels, num, div;
    } cases[] = {{22050, 16, 2, 25, 1}, {11025, 8, 1, 30000, 1001}, {44100, 16, 1, 24, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.bits << " bits " << c.channels << " ch");
        FixtureMovie fixture = MakeFixtureMovie(2, 1, 9, c.num, c.div, c.rate, c.bits, c.channels);
        // No track is chosen for playing, yet BinkOpenTrack must still hand out the sound as data.
        BinkSetSoundTrack(0, nullptr);
        HBINK movie = BinkOpen(WriteMovieFile("audio.bik", fixture.bytes).c_str(), CONVERTER_FLAGS);
        ASSERT_NE(nullptr, movie);
        HBINKTRACK track = BinkOpenTrack(movie, 0);
        ASSERT_NE(nullptr, track);
        std::vector<uint8_t> data(track->maxSize + 16);
        std::vector<uint8_t> joined, expected;
        for (uint32_t i = 0; i < 9; i++) {
            BinkDoFrame(movie);
            // The data belongs to the frame decoded last, so BinkDoFrame has to come first. The
            // return value is the byte count of this frame, which may be less than maxSize.
            uint32_t got = BinkGetTrackData(track, data.data());
            ASSERT_EQ(fixture.audio[i].size(), got) << "frame " << i + 1;
            joined.insert(joined.end(), data.begin(), data.begin() + got);
            expected.insert(expected.end(), fixture.audio[i].begin(), fixture.audio[i].end());
            // No step after the ninth frame: it would wrap to frame 1.
            if (i < 8) BinkNextFrame(movie);
        }
        EXPECT_EQ(expected, joined);
        BinkCloseTrack(track);
        BinkClose(movie);
    }
}

// The trace's "open" line tells whether the movie got a wave-out device.
static int OpenWithSound(const char* name, const std::vector<uint8_t>& bytes, uint32_t flags) {
    // Returns 1 when a wave-out device was opened, 0 when not, -1 when the movie did not open and
    // -2 when the trace line could not be read. The old trace is deleted first, since the first
    // line of the file is the one parsed.
    std::string trace = TestFolder() + name + std::string(".trace");
    DeleteFileA(trace.c_str());
    SetEnvironmentVariableA("LQ_BINK_TRACE", trace.c_str());
    HBINK movie = BinkOpen(WriteMovieFile(name, bytes).c_str(), flags);
    // The library picks up the trace path during the open, so the variable can be removed at once
    // and later opens stay untraced.
    SetEnvironmentVariableA("LQ_BINK_TRACE", nullptr);
    if (!movie) return -1;
    // Play a little, pause, seek, resume: each with the device open.
    for (int i = 0; i < 3; i++) {
        WaitUntilDue(movie, timeGetTime());
        BinkDoFrame(movie);
        BinkNextFrame(movie);
    }
    BinkPause(movie, 1);
    BinkGoto(movie, 2, 0);
    BinkPause(movie, 0);
    BinkDoFrame(movie);
    BinkClose(movie);
    unsigned id, frames;
    int sound = -1;
    // Starred fields are read but neither stored nor counted, so a good line gives 3: the id, the
    // frame count and the sound flag. The movie is closed by now, which lets the whole trace reach
    // the file.
    if (sscanf(ReadText(trace).c_str(), "open %u %*f %*u %*ux%*u %*u/%*u %u %d", &id, &frames, &sound) != 3)
        return -2;
    return sound;
}

static BinkSoundOpener __stdcall OtherSoundSystem(uint32_t) {
    static int system;
    return &system;
}

TEST(StandinSound, WaveOutOnlyWhenChosenAndWanted) {
    std::vector<uint8_t> withAudio = MakeFixtureMovie(2, 2, 6, 25, 1, 22050, 16, 2).bytes;
    std::vector<uint8_t> without = MakeFixtureMovie(2, 2, 6, 25, 1).bytes;
    // On a machine without a wave-out device the expected value is 0 in each case, so the test
    // still passes there.
    const int device = waveOutGetNumDevs() > 0 ? 1 : 0;

    // The choice of sound system is kept by the library between opens, so the refusals are tried
    // before wave-out is chosen. An opener other than BinkOpenWaveOut is refused even though it
    // returns a non-null pointer.
    EXPECT_EQ(0, BinkSetSoundSystem((BinkSoundOpener)OtherSoundSystem, 0));
    EXPECT_EQ(0, BinkSetSoundSystem(nullptr, 0));
    EXPECT_EQ(0, OpenWithSound("unselected.bik", withAudio, PLAYER_FLAGS));

    EXPECT_NE(0, BinkSetSoundSystem((BinkSoundOpener)BinkOpenWaveOut, 0));
    EXPECT_EQ(device, OpenWithSound("player.bik", withAudio, PLAYER_FLAGS));
    EXPECT_EQ(0, OpenWithSound("nosound.bik", without, PLAYER_FLAGS));
    // A count of 0 means no track, so the converter's open gets no device although wave-out is
    // chosen. Naming track 0 below brings the device back.
    BinkSetSoundTrack(0, nullptr);
    EXPECT_EQ(0, OpenWithSound("converter.bik", withAudio, CONVERTER_FLAGS));
    uint32_t first = 0;
    BinkSetSoundTrack(1, &first);
    EXPECT_EQ(device, OpenWithSound("track0.bik", withAudio, CONVERTER_FLAGS));
    BinkSetSoundTrack(0, nullptr);
    EXPECT_EQ(device, OpenWithSound("player2.bik", withAudio, PLAYER_FLAGS))
        << "the track choice holds only for opens with the track flag";
}

TEST(StandinTrace, RecordsEachDecodedFrame) {
    std::string trace = TestFolder() + "frames.trace";
    DeleteFileA(trace.c_str());
    SetEnvironmentVariableA("LQ_BINK_TRACE", trace.c_str());
    HBINK movie =
        BinkOpen(WriteMovieFile("traced.bik", MakeFixtureMovie(2, 2, 3, 50, 1).bytes).c_str(), PLAYER_FLAGS);
    // Removed before the assertion, so that a failed open does not leave tracing on for later
    // tests.
    SetEnvironmentVariableA("LQ_BINK_TRACE", nullptr);
    ASSERT_NE(nullptr, movie);
    for (int i = 0; i < 4; i++) { // wraps to frame 1 at the end
        WaitUntilDue(movie, timeGetTime());
        BinkDoFrame(movie);
        // Puts a measurable gap between decoding and BinkNextFrame, which the check of next
        // against decoded relies on.
        Sleep(2);
        BinkNextFrame(movie);
    }
    BinkDoFrame(movie); // frame 2, never followed by BinkNextFrame
    BinkClose(movie);

    std::string text = ReadText(trace);
    std::vector<std::string> lines;
    // Takes lines up to each newline; text after the last newline would be dropped. Six lines are
    // expected: the open, then frames 1, 2, 3, 1 and 2.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    ASSERT_EQ(6u, lines.size()) << text;
    unsigned id;
    double openCounter;
    ASSERT_EQ(2, sscanf(lines[0].c_str(), "open %u %lf", &id, &openCounter)) << lines[0];
    const unsigned frames[] = {1, 2, 3, 1, 2};
    for (int i = 0; i < 5; i++) {
        unsigned lineId, frame;
        double dueAt, decoded, next = 0;
        char nextText[32];
        ASSERT_EQ(5, sscanf(lines[i + 1].c_str(), "frame %u %u %lf %lf %31s", &lineId, &frame, &dueAt,
                            &decoded, nextText))
            << lines[i + 1];
        EXPECT_EQ(id, lineId);
        EXPECT_EQ(frames[i], frame);
        // Frame k is due 20 ms * k after the open; the first four are decoded once due.
        EXPECT_NEAR(openCounter + 20.0 * i, dueAt, 2.5) << lines[i + 1];
        // The fifth frame was decoded without waiting, so it may be earlier than its due time and
        // is not held to it. It was closed before any BinkNextFrame, and the trace writes "-" for
        // the missing time.
        if (i < 4) {
            EXPECT_GE(decoded, dueAt - 1.0) << lines[i + 1];
            next = atof(nextText);
            EXPECT_GE(next, decoded + 1.0) << lines[i + 1];
        } else {
            EXPECT_STREQ("-", nextText);
        }
    }
}

// Input and result of one thread. The fixture is borrowed, not owned. The counters are written by
// the thread and may be read by the test only after the thread has ended; mismatches is -1 when
// the movie did not open.
struct ThreadJob {
    std::string path;
    FixtureMovie* fixture;
    uint32_t flags;
    int mismatches;
    int decoded;
};

static DWORD WINAPI PlayEveryFrameTwice(void* parameter) {
    ThreadJob* job = (ThreadJob*)parameter;
    HBINK movie = BinkOpen(job->path.c_str(), job->flags);
    if (!movie) {
        job->mismatches = -1;
        return 0;
    }
    const MovieHeader& h = job->fixture->header;
    std::vector<uint8_t> picture(h.width * h.height * 3);
    HBINKTRACK track = BinkOpenTrack(movie, 0);
    std::vector<uint8_t> audio(track ? track->maxSize : 0);
    // Plays without BinkWait, as fast as frames decode. With 30 frames, n = 30 must find frame 1
    // current again, so the second round also checks the wrap.
    for (uint32_t n = 0; n < 2 * h.frameCount; n++) {
        uint32_t frame = movie->currentFrame;
        BinkDoFrame(movie);
        BinkCopyToBuffer(movie, picture.data(), h.width * 3, h.height, 0, 0, BINK_SURFACE24);
        if (picture != job->fixture->frames[frame - 1] || frame != n % h.frameCount + 1) job->mismatches++;
        // The size is compared first, so the bytes are looked at only when the counts agree.
        // Picture and sound are counted apart: one frame can add two mismatches.
        if (track && (BinkGetTrackData(track, audio.data()) != job->fixture->audio[frame - 1].size() ||
                      !std::equal(job->fixture->audio[frame - 1].begin(),
                                  job->fixture->audio[frame - 1].end(), audio.begin())))
            job->mismatches++;
        job->decoded++;
        BinkNextFrame(movie);
    }
    if (track) BinkCloseTrack(track);
    BinkClose(movie);
    return 0;
}

TEST(StandinThreads, TwoMoviesOnTwoThreadsStayApart) {
    // The movies differ in size, length, rate, sound and flags, so state shared by mistake between
    // the two would show as a wrong picture, sound or frame number.
    FixtureMovie first = MakeFixtureMovie(64, 48, 30, 25, 1, 22050, 16, 2);
    FixtureMovie second = MakeFixtureMovie(17, 9, 41, 30000, 1001);
    ThreadJob jobs[2] = {{WriteMovieFile("thread1.bik", first.bytes), &first, CONVERTER_FLAGS, 0, 0},
                         {WriteMovieFile("thread2.bik", second.bytes), &second, PLAYER_FLAGS, 0, 0}};
    HANDLE threads[2];
    for (int i = 0; i < 2; i++)
        threads[i] = CreateThread(nullptr, 0, PlayEveryFrameTwice, &jobs[i], 0, nullptr);
    // Waits for both threads; only then are their counters read, which is why they need no lock.
    // Two rounds make 2 x 30 = 60 and 2 x 41 = 82 frames.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, threads, TRUE, 30000));
    for (HANDLE thread : threads)
        CloseHandle(thread);
    EXPECT_EQ(0, jobs[0].mismatches);
    EXPECT_EQ(60, jobs[0].decoded);
    EXPECT_EQ(0, jobs[1].mismatches);
    EXPECT_EQ(82, jobs[1].decoded);
}

// Real DirectDraw surfaces in system memory, in the formats a desktop back surface takes.
TEST(StandinSurfaces, SurfaceTypeFollowsThePixelFormat) {
    IDirectDraw7* dd = nullptr;
    ASSERT_EQ(DD_OK, DirectDrawCreateEx(nullptr, (void**)&dd, IID_IDirectDraw7, nullptr));
    ASSERT_EQ(DD_OK, dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL));
    // The two 16-bit formats have the same bit count, so only the masks tell them apart: green is
    // 0x07E0 with six bits in one and 0x03E0 with five in the other.
    struct Case {
        DWORD flags, bits, r, g, b;
        uint32_t type;
    } cases[] = {
        {DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, SURFACE_XRGB32},
        {DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, SURFACE_BGR24},
        {DDPF_RGB, 16, 0xF800, 0x07E0, 0x1F, SURFACE_RGB565},
        {DDPF_RGB, 16, 0x7C00, 0x03E0, 0x1F, SURFACE_RGB555},
        {DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0, SURFACE_UNSUPPORTED},
    };
    FixtureMovie fixture = MakeFixtureMovie(8, 4, 1, 25, 1);
    HBINK movie = BinkOpen(WriteMovieFile("surface.bik", fixture.bytes).c_str(), PLAYER_FLAGS);
    ASSERT_NE(nullptr, movie);
    // Decoded once; each surface below takes a copy of the same frame.
    BinkDoFrame(movie);
    for (const Case& c : cases) {
        DDSURFACEDESC2 desc = {};
        // DirectDraw checks dwSize in the description, and in the pixel format inside it, and
        // fails the call when it is not set.
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        desc.dwWidth = 8;
        desc.dwHeight = 4;
        desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        desc.ddpfPixelFormat.dwFlags = c.flags;
        desc.ddpfPixelFormat.dwRGBBitCount = c.bits;
        desc.ddpfPixelFormat.dwRBitMask = c.r;
        desc.ddpfPixelFormat.dwGBitMask = c.g;
        desc.ddpfPixelFormat.dwBBitMask = c.b;
        IDirectDrawSurface7* surface = nullptr;
        HRESULT hr = dd->CreateSurface(&desc, &surface, nullptr);
        ASSERT_EQ(DD_OK, hr) << c.bits << "-bit: got " << std::hex << hr;
        uint32_t type = (uint32_t)BinkDDSurfaceType(surface);
        EXPECT_EQ(c.type, type) << c.bits << "-bit";
        // Decode into the locked surface the way the player does, then read the first pixel back.
        DDSURFACEDESC2 locked = {};
        locked.dwSize = sizeof(locked);
        ASSERT_EQ(DD_OK, surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr));
        int32_t written =
            BinkCopyToBuffer(movie, locked.lpSurface, locked.lPitch, locked.dwHeight, 0, 0, type);
        // The pixel is copied out before Unlock, as lpSurface is valid only while the surface is
        // locked. Four bytes cover a pixel of the widest format.
        std::vector<uint8_t> row((uint8_t*)locked.lpSurface, (uint8_t*)locked.lpSurface + 4);
        surface->Unlock(nullptr);
        // Room for one whole row of the widest format: the copy writes all 8 pixels.
        std::vector<uint8_t> want(8 * 4);
        bool expectWritten = c.type != SURFACE_UNSUPPORTED;
        EXPECT_EQ(expectWritten, written != 0);
        if (expectWritten) {
            // The expected pixel comes from the same conversion applied to the fixture, one row
            // with a pitch of 32. This test thus checks that the type and the locked pitch are
            // right for the surface, not the conversion itself.
            CopyFrameToBuffer(fixture.frames[0].data(), 8, 1, want.data(), (int32_t)want.size(), 1, 0, 0,
                              type);
            uint32_t bytes = SurfaceBytesPerPixel(type);
            EXPECT_TRUE(std::equal(want.begin(), want.begin() + bytes, row.begin())) << c.bits << "-bit";
        }
        surface->Release();
    }
    // A null surface is answered with the unsupported type, which BinkCopyToBuffer refuses.
    EXPECT_EQ((int32_t)SURFACE_UNSUPPORTED, BinkDDSurfaceType(nullptr));
    BinkClose(movie);
    dd->Release();
}
