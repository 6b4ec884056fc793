"""Plays a 1280x720 movie at 30/1 for 22 s in Lumerin under Wine with the stand-in library's trace
on, closes the program with Esc (the trace is written out when the movie closes) and prints the
figures of the trace. Run inside scripts/winenv.sh (bench/player.sh does)."""

import os
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
sys.path.insert(0, here)
from lumerin_e2e import Session  # noqa: E402
from trace_figures import figures, report  # noqa: E402

W, H, FPS, SECONDS, PLAY = 1280, 720, 30, 21, 22

s = Session("bench_player")
movie = s.path("big.bik")
start = time.monotonic()
source = subprocess.Popen(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=%dx%d:rate=%d" % (W, H, FPS),
                           "-frames:v", str(FPS * SECONDS), "-pix_fmt", "bgr24", "-f", "rawvideo", "-"],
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
# The big movie goes with the run folder.
s.finish()
