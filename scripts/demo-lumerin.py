"""Plays a sample movie in Lumerin for a few seconds, saves a screenshot and closes it with Esc.
Run inside scripts/winenv.sh (scripts/demo-lumerin.sh does)."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from lumerin_e2e import Session, rect  # noqa: E402

s = Session("demo")
shot = os.path.abspath(s.extra[0] if s.extra else "lumerin.png")
W, H, FPS, SECONDS = 512, 288, 25, 6
movie = s.path("sample.bik")
audio = s.path("sample.pcm")
# A test picture with a moving ball and a 440 Hz tone, from ffmpeg's test sources.
subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050",
                "-t", str(SECONDS), "-f", "s16le", "-ac", "1", "-y", audio], check=True)
frames = subprocess.Popen(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                           "testsrc2=size=%dx%d:rate=%d" % (W, H, FPS), "-frames:v", str(FPS * SECONDS),
                           "-pix_fmt", "bgr24", "-f", "rawvideo", "-"], stdout=subprocess.PIPE)
subprocess.run([s.args.mkmovie, "-o", movie, "-s", "%dx%d" % (W, H), "-r", "%d/1" % FPS, "-f", "-",
                "-a", audio, "-R", "22050", "-b", "16", "-c", "1"], stdin=frames.stdout, check=True)
frames.wait()

main = s.start(movie)
if not s.check(main is not None, "Lumerin shows its window"):
    s.finish()
l, t, r, b = rect(main["client"])
# The mouse rests over the picture, so the cursor hides; the control panel sits under the window.
s.move((l + r) // 2, (t + b) // 2)
time.sleep(3)
os.makedirs(os.path.dirname(shot), exist_ok=True)
s.screenshot(save_as=shot)
s.check(os.path.getsize(shot) > 0, "screenshot saved")
s.key("Escape")
s.check(s.wait_exit(10) == 0, "Esc closes Lumerin with exit code 0", s.exit_code)
print("Lumerin: screenshot of the sample movie playing saved to %s" % os.path.relpath(shot))
s.finish()
