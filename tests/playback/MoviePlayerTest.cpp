// The movie player against a recording fake of the library and Wine's real DirectDraw.
#include <gtest/gtest.h>

#include <windows.h>

#include "FakeBink.h"
#include "SurfacePatch.h"
#include "playback/MoviePlayer.h"
#include "playback/VideoPresenter.h"

namespace {

// Drives the shared player through opening, pumping, presenting and closing, and checks both the
// ordered text log of the fake library's calls and the pixels that reach the screen. The tests
// share one window, one player and one presenter, so the fixture closes the movie and resets the
// fake before a test and takes the surface patches off after it. Surface events go into the same
// log as the library's calls, so comparing one list also proves the order between the two. The log
// is emptied after set-up and after OpenMovie, which leaves in it just what the test itself
// caused.
typedef std::vector<std::string> Lines;

// Creates the window on the first call and hands out the same handle from then on. The static
// keeps its value after TearDownTestSuite destroys the window, so that must stay the last use.
HWND TestWindow() {
    static HWND window = nullptr;
    if (!window) {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "PlaybackTestWindow";
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, "PlaybackTestWindow", "playback", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                                 100, 300, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
    }
    return window;
}

// Writes into the fake library's own log, so that "back Restore" and "BinkNextFrame" stand in one
// list in the order in which they happened.
void LogSurfaceEvent(const char* line) {
    Fake().calls.push_back(line);
}

// Gives a test the player with its sound set up on the test window, no movie open and an empty
// log.
class MoviePlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(TestWindow() != nullptr);
        moviePlayer.Close();
        ResetFake();
        ASSERT_TRUE(moviePlayer.InitSound(TestWindow()));
        // InitSound logs its own BinkSetSoundSystem call, so the log is emptied after it and not
        // before.
        Fake().calls.clear();
        surfacePatchLog = LogSurfaceEvent;
    }
    void TearDown() override {
        // The real vtables go back first, so that neither the close nor the next test meets a
        // patched surface.
        UnpatchSurfaces();
        moviePlayer.Close();
    }
    // DirectDraw and its window end before the process does: Direct3D's command thread stopped by
    // Wine at the process's end can make the exit outlast what Wine's server waits for it.
    static void TearDownTestSuite() {
        // The presenter lets go of its surfaces while the window they draw to still exists.
        VideoPresenter::Instance().Release();
        DestroyWindow(TestWindow());
    }
    // Opens the fake's next movie and clears the log.
    void OpenMovie(uint32_t width = 64, uint32_t height = 32) {
        // The fake gives the movie it opens next this size, so it has to be set before Open.
        Fake().nextMovie.width = width;
        Fake().nextMovie.height = height;
        // A failed ASSERT leaves just this helper; the calling test carries on after it.
        ASSERT_TRUE(moviePlayer.Open("movie.bik"));
        Fake().calls.clear();
    }
    // Builds the log line expected for one copy into the back surface. The pitch is taken from the
    // surface because the driver chooses it and may pad the rows: a pitch of 256 and a height of
    // 32 give "BinkCopyToBuffer 256 32 0 0 7".
    static std::string CopyLine(const DDSURFACEDESC2& desc) {
        return "BinkCopyToBuffer " + std::to_string(desc.lPitch) + " " + std::to_string(desc.dwHeight) +
               " 0 0 7";
    }
    // Describes the live back surface. It goes through backSurface without a check, so a movie
    // must have been opened before.
    static DDSURFACEDESC2 BackDesc() {
        DDSURFACEDESC2 desc = {};
        // DirectDraw rejects a description whose dwSize does not hold the structure's size.
        desc.dwSize = sizeof desc;
        VideoPresenter::Instance().backSurface->GetSurfaceDesc(&desc);
        return desc;
    }
};

TEST_F(MoviePlayerTest, InitSoundHandsTheWaveOutOpenerToTheLibrary) {
    // Emptied first, so that the check below passes only if InitSound itself stored the window.
    PlayerWindow = nullptr;
    EXPECT_TRUE(moviePlayer.InitSound(TestWindow()));
    EXPECT_EQ(PlayerWindow, TestWindow());
    EXPECT_EQ(Fake().calls, Lines({"BinkSetSoundSystem waveout 0"}));
    // The reset also empties the log, so the second list again holds one line. The library's
    // refusal must come back as false although the same call was made.
    ResetFake();
    Fake().soundSystemResult = 0;
    EXPECT_FALSE(moviePlayer.InitSound(TestWindow()));
    EXPECT_EQ(Fake().calls, Lines({"BinkSetSoundSystem waveout 0"}));
}

// With no movie open Pump answers -1, the sizes and the frame count are 0 and Goto does nothing.
// The empty log proves that none of these calls went on to the library.
TEST_F(MoviePlayerTest, WithoutMovieNothingReachesTheLibrary) {
    EXPECT_EQ(moviePlayer.Pump(), -1);
    EXPECT_EQ(moviePlayer.Width(), 0u);
    EXPECT_EQ(moviePlayer.Height(), 0u);
    EXPECT_EQ(moviePlayer.FrameCount(), 0u);
    moviePlayer.Goto(3);
    EXPECT_EQ(Fake().calls, Lines({}));
}

TEST_F(MoviePlayerTest, OpenBuildsSurfacesOfTheMovieSize) {
    // Opened with the fake's defaults: 64x32 and 10 frames, as the checks below expect.
    ASSERT_TRUE(moviePlayer.Open("first.bik"));
    EXPECT_EQ(Fake().calls, Lines({"BinkOpen 134217728", "BinkDDSurfaceType"}));
    EXPECT_EQ(BackDesc().dwWidth, 64u);
    EXPECT_EQ(BackDesc().dwHeight, 32u);
    EXPECT_EQ(moviePlayer.FrameCount(), 10u);
    moviePlayer.Goto(4);
    EXPECT_EQ(Fake().calls.back(), "BinkGoto 4 0");

    Fake().nextMovie.width = 100;
    Fake().nextMovie.height = 50;
    Fake().calls.clear();
    ASSERT_TRUE(moviePlayer.Open("second.bik"));
    // The first movie is closed before the second is opened, so the fake still counts one open
    // movie, and the back surface is rebuilt from 64x32 to 100x50.
    EXPECT_EQ(Fake().calls, Lines({"BinkClose", "BinkOpen 134217728", "BinkDDSurfaceType"}));
    EXPECT_EQ(Fake().openMovies, 1);
    EXPECT_EQ(moviePlayer.Width(), 100u);
    EXPECT_EQ(BackDesc().dwWidth, 100u);
    EXPECT_EQ(BackDesc().dwHeight, 50u);
}

// The old movie is closed before the new one is tried, so after a failure there is nothing to fall
// back on: no movie, none counted as open, and Pump answers -1. BinkDDSurfaceType is absent from
// the log because a failed open does not get as far as the surfaces.
TEST_F(MoviePlayerTest, FailedOpenLeavesNoMovie) {
    OpenMovie();
    Fake().openFails = true;
    EXPECT_FALSE(moviePlayer.Open("missing.bik"));
    EXPECT_EQ(Fake().calls, Lines({"BinkClose", "BinkOpen 134217728"}));
    EXPECT_EQ(moviePlayer.Movie(), nullptr);
    EXPECT_EQ(Fake().openMovies, 0);
    EXPECT_EQ(moviePlayer.Pump(), -1);
}

// Pump asks BinkWait first. An answer of 1 means that the frame is not due: Pump returns 1 and the
// movie stays on frame 1. An answer of 0 makes it decode, copy and step on to frame 2, and it
// returns 0.
TEST_F(MoviePlayerTest, PumpDecodesOnlyDueFrames) {
    OpenMovie();
    HBINK movie = moviePlayer.Movie();
    Fake().waitResult = 1;
    EXPECT_EQ(moviePlayer.Pump(), 1);
    EXPECT_EQ(Fake().calls, Lines({"BinkWait"}));
    EXPECT_EQ(movie->currentFrame, 1u);

    Fake().calls.clear();
    Fake().waitResult = 0;
    EXPECT_EQ(moviePlayer.Pump(), 0);
    DDSURFACEDESC2 desc = BackDesc();
    // A row of 64 pixels at 4 bytes takes 256 bytes; the driver may make it longer, hence no
    // equality.
    EXPECT_GE(desc.lPitch, 64 * 4);
    EXPECT_EQ(Fake().calls, Lines({"BinkWait", "BinkDoFrame", CopyLine(desc), "BinkNextFrame"}));
    EXPECT_EQ(movie->currentFrame, 2u);
}

TEST_F(MoviePlayerTest, LostBackSurfaceIsRestoredBeforeTheLock) {
    OpenMovie();
    VideoPresenter& presenter = VideoPresenter::Instance();
    // Read before the patches go on; the copy after the restore must still use this pitch and
    // height.
    DDSURFACEDESC2 desc = BackDesc();
    PatchSurface(presenter.primarySurface, "primary", 0, 0, 0);
    // Reports one loss, and its Restore puts the real vtable back, since Present then needs this
    // surface as the source of a Blt. The expected order is primary before back, and both before
    // the copy.
    PatchSurface(presenter.backSurface, "back", 1, 0, 1);
    EXPECT_EQ(moviePlayer.Pump(), 0);
    EXPECT_EQ(Fake().calls, Lines({"BinkWait", "BinkDoFrame", "back IsLost lost", "primary Restore",
                                   "back Restore", CopyLine(desc), "BinkNextFrame"}));
    EXPECT_EQ(moviePlayer.Movie()->currentFrame, 2u);
}

// The frame is decoded, but the refused lock ends the pump before the copy and before
// BinkNextFrame, so the movie stays on frame 1 and the same frame can be tried again. Pump still
// answers 0, so that result alone does not tell a caller that a new picture was drawn.
TEST_F(MoviePlayerTest, RefusedLockDoesNotAdvance) {
    OpenMovie();
    PatchSurface(VideoPresenter::Instance().backSurface, "back", 0, 1, 0);
    EXPECT_EQ(moviePlayer.Pump(), 0);
    EXPECT_EQ(Fake().calls, Lines({"BinkWait", "BinkDoFrame", "back Lock refused"}));
    EXPECT_EQ(moviePlayer.Movie()->currentFrame, 1u);
}

TEST_F(MoviePlayerTest, LostPrimaryIsRestoredByPresent) {
    OpenMovie();
    VideoPresenter& presenter = VideoPresenter::Instance();
    PatchSurface(presenter.primarySurface, "primary", 1, 0, 0);
    PatchSurface(presenter.backSurface, "back", 0, 0, 1);
    // Present finds the loss by asking the primary surface, yet it restores both surfaces, the
    // primary first.
    presenter.Present();
    EXPECT_EQ(Fake().calls, Lines({"primary IsLost lost", "primary Restore", "back Restore"}));
}

// Reads the screen through the primary surface: what the last blit put at a screen point.
uint32_t ScreenPixel(IDirectDrawSurface7* primary, POINT at) {
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    // A good read is masked to 24 bits, so this value cannot be mistaken for a colour read from
    // the screen.
    if (FAILED(primary->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return 0xDEADBEEF;
    // The pitch counts bytes, so the row is found through a char pointer and a pixel takes 4
    // bytes: point 10,2 at a pitch of 4096 lies at 2 * 4096 + 10 * 4 = 8232. The mask drops the
    // top byte, which holds no colour. This needs a 32-bit screen.
    uint32_t pixel = *(uint32_t*)((char*)desc.lpSurface + at.y * desc.lPitch + at.x * 4) & 0xFFFFFF;
    primary->Unlock(nullptr);
    return pixel;
}

// Fills the back surface: left half red, right half blue.
void FillHalves(IDirectDrawSurface7* back, uint32_t width, uint32_t height) {
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are found by the pitch and not by width * 4, since the driver may pad them.
        uint32_t* row = (uint32_t*)((char*)desc.lpSurface + y * desc.lPitch);
        // Columns below width / 2 are red: of 64 columns, 0 to 31 are red and 32 to 63 blue. The
        // values suit a 32-bit surface with red in the third byte, which the caller checks first.
        for (uint32_t x = 0; x < width; ++x)
            row[x] = x < width / 2 ? 0xFF0000 : 0x0000FF;
    }
    back->Unlock(nullptr);
}

// Paints the back surface itself, presents it and reads chosen points from the screen, so the fit
// is judged by what is really displayed.
TEST_F(MoviePlayerTest, PresentFitsTheFrameInItsOwnShapeWithBlackBars) {
    HWND window = TestWindow();
    SetWindowPos(window, HWND_TOP, 100, 100, 300, 200, SWP_SHOWWINDOW);
    UpdateWindow(window);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    // The frame puts the client area's left edge to the right of 100. The last check of the loop
    // reads a point on that frame, so a window without one would make it meaningless.
    ASSERT_GT(origin.x, 100) << "a framed window";
    RECT client;
    GetClientRect(window, &client);
    const int w = client.right, h = client.bottom;
    // The square movie needs this: its side bars are (w - h) / 2 wide and would vanish in a square
    // client area.
    ASSERT_GT(w, h) << "a window wider than tall";

    // Points are relative to the client area; origin is added before the screen is read.
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    // Each case with bars follows one that filled the whole client area, so black there is the
    // bars' own. Between the stretched pixel centres Wine's blit filters linearly: the probes
    // stay a few pixels away from the red/blue edge.
    const int quarterH = h / 4, barW = (w - h) / 2;
    // Bar sizes for a client area of 292x172: the movie of 2w x h is shown 292x86, leaving
    // quarterH = 43 above and below; the square one is shown 172x172, leaving barW = 60 on either
    // side.
    struct Case {
        const char* what;
        uint32_t movieWidth, movieHeight;
        std::vector<Probe> probes;
    } cases[] = {
        {"the client's own shape, twice its size: the whole client area",
         (uint32_t)w * 2,
         (uint32_t)h * 2,
         {{0, 0, 0xFF0000},
          {w / 2 - 3, h / 2, 0xFF0000},
          {w / 2 + 3, h / 2, 0x0000FF},
          {w - 1, h - 1, 0x0000FF}}},
        // Four times as wide as the client's shape: the full width, half the height, centred.
        {"a wider movie: bars above and below",
         (uint32_t)w * 2,
         (uint32_t)h,
         {{w / 2, quarterH - 2, 0},
          {2, quarterH + 2, 0xFF0000},
          {w - 3, h - quarterH - 3, 0x0000FF},
          {w / 2, h - quarterH + 2, 0},
          {w - 1, h - 1, 0}}},
        {"the client's own size: pixel for pixel",
         (uint32_t)w,
         (uint32_t)h,
         {{0, 0, 0xFF0000},
          {w / 2 - 1, h / 2, 0xFF0000},
          {w / 2, h / 2, 0x0000FF},
          {w - 1, h - 1, 0x0000FF}}},
        // A square movie: the full height, bars left and right.
        {"a square movie: bars left and right",
         64,
         64,
         {{0, 0, 0},
          {barW - 2, h / 2, 0},
          {barW + 2, h / 2, 0xFF0000},
          {w - barW - 3, h / 2, 0x0000FF},
          {w - barW + 2, h / 2, 0},
          {w - 1, h - 1, 0}}},
    };
    for (const Case& c : cases) {
        OpenMovie(c.movieWidth, c.movieHeight);
        VideoPresenter& presenter = VideoPresenter::Instance();
        DDPIXELFORMAT format = {};
        format.dwSize = sizeof format;
        presenter.backSurface->GetPixelFormat(&format);
        // FillHalves writes raw 32-bit values, so a surface of another format has to stop the test
        // before they are written.
        ASSERT_EQ(format.dwRGBBitCount, 32u);
        ASSERT_EQ(format.dwRBitMask, 0xFF0000u);
        FillHalves(presenter.backSurface, c.movieWidth, c.movieHeight);
        presenter.Present();
        for (const Probe& p : c.probes) {
            POINT at = {origin.x + p.x, origin.y + p.y};
            EXPECT_EQ(ScreenPixel(presenter.primarySurface, at), p.colour)
                << c.what << " at " << p.x << "," << p.y;
        }
        // Right of the client area (the frame) the blit drew nothing.
        POINT outside = {origin.x + w + 1, origin.y + h / 2};
        // The picture's right half is blue, so a blit running past the client area's right edge
        // would leave blue on the frame.
        EXPECT_NE(ScreenPixel(presenter.primarySurface, outside), 0x0000FFu) << c.what;
    }
}

TEST_F(MoviePlayerTest, OpeningShowsAClearedFrameAndLeavesTheMovieAtItsStart) {
    HWND window = TestWindow();
    SetWindowPos(window, HWND_TOP, 100, 100, 300, 200, SWP_SHOWWINDOW);
    UpdateWindow(window);
    POINT centre = {0, 0};
    ClientToScreen(window, &centre);
    RECT client;
    GetClientRect(window, &client);
    centre.x += client.right / 2;
    centre.y += client.bottom / 2;
    // A red frame on screen first, so that the cleared one is seen to replace it.
    OpenMovie(64, 32);
    // The fake fills the frames it copies with this value, so the pump below turns the window's
    // centre red.
    Fake().fillPixel = 0x00FF0000;
    ASSERT_EQ(moviePlayer.Pump(), 0);
    VideoPresenter& presenter = VideoPresenter::Instance();
    ASSERT_EQ(ScreenPixel(presenter.primarySurface, centre), 0xFF0000u);

    Fake().calls.clear();
    ASSERT_TRUE(moviePlayer.Open("next.bik"));
    // Black without a Pump in between: the open itself replaced the red frame.
    EXPECT_EQ(ScreenPixel(presenter.primarySurface, centre), 0u);
    // Warming the surfaces neither decodes nor advances nor waits: the clock has not started.
    EXPECT_EQ(Fake().calls, Lines({"BinkClose", "BinkOpen 134217728", "BinkDDSurfaceType"}));
    EXPECT_EQ(moviePlayer.Movie()->currentFrame, 1u);
    // Again on request (after the window was shown), and harmless without a movie.
    Fake().calls.clear();
    moviePlayer.WarmUp();
    EXPECT_EQ(Fake().calls, Lines({}));
    moviePlayer.Close();
    moviePlayer.WarmUp();
}

} // namespace

TEST_F(MoviePlayerTest, SoundFormatIsReadFromTheFirstTrackAndTheTrackClosed) {
    BinkTrackRecord none = {};
    EXPECT_FALSE(moviePlayer.SoundFormat(none)); // no movie open
    EXPECT_EQ(Fake().calls, Lines({}));
    OpenMovie();
    // The fake keeps the address of this local record, so the record must outlive the calls that
    // read it.
    BinkTrackRecord track = {44100, 16, 2, 7056};
    Fake().track = &track;
    BinkTrackRecord format = {};
    EXPECT_TRUE(moviePlayer.SoundFormat(format));
    EXPECT_EQ(format.frequency, 44100u);
    EXPECT_EQ(format.bits, 16u);
    EXPECT_EQ(format.channels, 2u);
    // The track is opened just to read its format and closed again at once. Without the close,
    // asking for the format would leave a track open.
    EXPECT_EQ(Fake().calls, Lines({"BinkOpenTrack 0", "BinkCloseTrack"}));
    // A movie without sound: no format, nothing to close, the caller's record untouched.
    Fake().track = nullptr;
    Fake().calls.clear();
    // Filled with known values, so that a write by the failing call would show.
    BinkTrackRecord untouched = {1, 2, 3, 4};
    EXPECT_FALSE(moviePlayer.SoundFormat(untouched));
    EXPECT_EQ(untouched.frequency, 1u);
    EXPECT_EQ(Fake().calls, Lines({"BinkOpenTrack 0"}));
}
