"""Plays a 1280x720 movie at 30/1 for 22 s in Lumerin under Wine with the stand-in library's trace
on, closes the program with Esc (the trace is written out when the movie closes) and prints the
figures of the trace. Then plays a 640x480 30/1 movie and measures from outside the CPU time of the
program and of its prefix's wineserver for 10 s playing and 10 s paused. Run inside
scripts/winenv.sh (bench/player.sh does)."""

import os
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
sys.path.insert(0, here)
import cpu_figures  # noqa: E402
from lumerin_e2e import Session, frame_shown, rect  # noqa: E402
from trace_figures import figures, report  # noqa: E402

W, H, FPS, SECONDS, PLAY = 1280, 720, 30, 21, 22

s = Session("bench_player")
# --only ontime / --only cpu runs one half.
only = s.extra[s.extra.index("--only") + 1] if "--only" in s.extra else None
# --no-csmt: Lumerin.exe without Wine's Direct3D command thread, as lumerin-wine.sh sets it up.
# Set either way: the prefixes of scripts/winenv.sh have the thread off for every program.
subprocess.run(["wine", "reg", "add", "HKCU\\Software\\Wine\\AppDefaults\\Lumerin.exe\\Direct3D", "/v", "csmt",
                "/t", "REG_DWORD", "/d", "0" if "--no-csmt" in s.extra else "1", "/f"],
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
print("Wine's Direct3D command thread (csmt) %s for Lumerin.exe" % ("off" if "--no-csmt" in s.extra else "on"))


def on_time():
    movie = s.path("big.bik")
    start = time.monotonic()
    source = subprocess.Popen(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                               "testsrc2=size=%dx%d:rate=%d" % (W, H, FPS), "-frames:v", str(FPS * SECONDS), "-pix_fmt", "bgr24", "-f", "rawvideo", "-"],
                              stdout=subprocess.PIPE)
    subprocess.run([s.args.mkmovie, "-o", movie, "-s", "%dx%d" % (W, H), "-r", "%d/1" % FPS, "-f", "-"],
                   stdin=source.stdout, check=True)
    source.wait()
    print("movie: %dx%d, %d/1, %d s, %.0f MB, made in %.1f s" % (W, H, FPS, SECONDS, os.path.getsize(movie) / 1e6,
                                                              time.monotonic() - start))

    trace = s.path("trace.txt")
    os.environ["LQ_BINK_TRACE"] = s.winpath(trace)
    main = s.start(movie)
    if not s.check(main is not None, "Lumerin plays the movie"):
        s.finish()
    time.sleep(PLAY)
    s.move(10, 10)
    s.key("Escape")
    s.check(s.wait_exit(20) == 0, "Lumerin closed with Esc", s.exit_code)
    with open(trace) as f:
        result = figures(f.read().splitlines())
    if s.check(result is not None, "the trace holds the movie's frames"):
        report(result)
    os.remove(movie)
    del os.environ["LQ_BINK_TRACE"]


def cpu():
    # CPU: a 3 s movie of numbered pictures, played in a loop (the stand-in starts again after the
    # last frame).
    CPU_SECONDS = 10
    small = s.make_movie("cpu.bik", 640, 480, 90, rate=(30, 1))
    main = s.start(small)
    if not s.check(main is not None, "Lumerin plays the 640x480 movie"):
        s.finish()
    program, server = cpu_figures.find_processes(os.environ["WINEPREFIX"], "Lumerin.exe")
    if not s.check(program is not None and server is not None, "found Lumerin and the wineserver",
                   (program, server)):
        s.finish()
    client = rect(main["client"])

    def shown():
        return frame_shown(s.screenshot(), client)

    time.sleep(1)
    first = shown()
    playing = cpu_figures.measure(program, server, CPU_SECONDS)
    s.check(shown() != first, "the picture changed while playing", first)
    cpu_figures.report("playing", playing)
    s.probe("post", main["hwnd"], 0x102, 32, 0)  # WM_CHAR Space: pause

    def stands_still():
        before = shown()
        time.sleep(0.5)
        return before is not None and before == shown()

    # Paused once two screenshots half a second apart show the same frame.
    still = s.wait_until(stands_still, 10)
    s.check(still, "the picture stands still after Space")
    paused = cpu_figures.measure(program, server, CPU_SECONDS)
    cpu_figures.report("paused", paused)
    s.key("Escape")
    s.check(s.wait_exit(20) == 0, "Lumerin closed with Esc", s.exit_code)


def keys():
    """Right and Left sent as WM_KEYDOWN to a 640x480 30/1 movie while it plays: for each key,
    whether the first frame decoded after it is the sought one (a jump, not the next frame) and
    how long after the key was posted that frame was on screen (the trace's NEXT stamp, taken after the
    frame was presented, against the probe's own stamp of the post on the same counter)."""
    KEYS, GAP = 20, 0.7
    movie = s.make_movie("keys.bik", 640, 480, 300, rate=(30, 1))
    trace = s.path("keys-trace.txt")
    os.environ["LQ_BINK_TRACE"] = s.winpath(trace)
    main = s.start(movie)
    del os.environ["LQ_BINK_TRACE"]
    if not s.check(main is not None, "Lumerin plays the 30/1 movie"):
        s.finish()
    time.sleep(2)
    posted = []
    for i in range(KEYS):
        # Right, Left, Right...: 5 s either way stays inside the 10 s movie.
        status, values, _ = s.probe("post", main["hwnd"], 0x100, 0x27 if i % 2 == 0 else 0x25, 0)
        if status == 0 and "posted_ms" in values:
            posted.append(float(values["posted_ms"]))
        time.sleep(GAP)
    s.probe("post", main["hwnd"], 0x102, 27, 0)  # WM_CHAR Esc: the trace is written when the movie closes
    s.check(s.wait_exit(20) == 0, "Lumerin closed with Esc", s.program_state())
    with open(trace) as f:
        shown = [(int(p[2]), float(p[5]), float(p[4])) for p in (line.split() for line in f)
                 if p[:1] == ["frame"] and len(p) == 6 and p[5] != "-"]
    period = 1000.0 / 30
    answered, sought, late = [], 0, []
    for at in posted:
        # A frame decoded before the key came was under way already: the answer is the first
        # frame decoded after it.
        after = [i for i, (_, _, decoded_ms) in enumerate(shown) if decoded_ms > at]
        if not after or after[0] == 0:
            continue
        i = after[0]
        jumped = shown[i][0] != shown[i - 1][0] % 300 + 1
        sought += jumped
        delay = shown[i][1] - at
        answered.append(delay)
        if not jumped or delay > period:
            late.append(round(delay, 1))
    answered.sort()
    print("keys: %d posted, %d answered; the first frame decoded after the key was the sought one after %d" %
          (len(posted), len(answered), sought))
    if answered:
        print("keys: sought frame on screen %.1f ms after the key (median), %.1f ms at most; "
              "one frame at 30/1 is %.1f ms; %d of %d within it" %
              (answered[len(answered) // 2], answered[-1], period, sum(1 for d in answered if d <= period),
               len(answered)))
    if late:
        print("keys: late or not the sought frame (ms):", late)


if only in (None, "ontime"):
    on_time()
if only in (None, "keys"):
    keys()
if only in (None, "cpu"):
    cpu()
s.finish()
