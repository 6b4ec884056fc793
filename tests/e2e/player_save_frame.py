"""The S key saves the frame on screen as NAME_FRAME.png in the user's Pictures\\Lumerin (made when
missing): the PNG, decoded with ffmpeg, equals the movie's frame pixel for pixel, and a line over
the picture says where for a moment. Pressed again on the same frame, it never writes over the
file it made."""

import glob
import os
import subprocess

from lumerin_e2e import Session, frame_shown, pattern_frame, pattern_rows, rect

W, H = 96, 64
s = Session("player_save_frame")
movie = s.make_movie("frames.bik", W, H, frames=200, rate=(10, 1), frame_bytes=lambda i: pattern_frame(W, H, i))
# Wine links the prefix's Pictures to the home folder: made a folder of the prefix's own here, so
# that the test writes nothing outside its prefix.
for pictures in glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "*", "Pictures")):
    if os.path.islink(pictures):
        os.unlink(pictures)
        os.mkdir(pictures)
main = s.start(movie)
if not s.check(main is not None, "Lumerin's window appears", s.program_state()):
    s.finish()
client = rect(main["client"])
s.move((client[0] + client[2]) // 2, (client[1] + client[3]) // 2)


def saved():
    return sorted(glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "*", "Pictures", "Lumerin",
                                         "frames_*.png")))


def decoded(path):
    """The PNG's pixels as RGB rows, read by ffmpeg."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         stdout=subprocess.PIPE, check=True).stdout
    return [raw[y * W * 3:(y + 1) * W * 3] for y in range(H)] if len(raw) == W * H * 3 else None


s.check(not saved(), "no saved frame before S", saved())
if s.check(s.wait_foreground(main["hwnd"]), "the window is active", s.probe("foreground")[1]):
    s.wait_frame(client, lambda f: f is not None and f >= 3, timeout=10)
    s.key("space")
    frame = s.wait_still(client)
    if s.check(frame is not None, "Space pauses", frame):
        s.key("s")
        files = s.wait_until(saved, 5)
        want = "frames_%04d.png" % frame
        if s.check(files and [os.path.basename(f) for f in files] == [want],
                   "S saves the frame on screen as " + want + " in Pictures\\Lumerin", files):
            # Wait until the file is whole: ffmpeg reads it once its size stops changing.
            s.wait_until(lambda: decoded(files[0]) is not None, 5)
            rows = decoded(files[0])
            wrong = None if rows is None else sum(a != b for a, b in zip(rows, pattern_rows(W, H, frame)))
            s.check(wrong == 0, "the PNG equals the movie's frame %d pixel for pixel" % frame,
                    "%s rows differ" % wrong)
            # The line over the picture: a black band in the top left corner.
            band = s.wait_until(lambda: s.screenshot().pixel(client[0] + 8, client[1] + 8) == (0, 0, 0), 3)
            s.check(band, "a line over the picture says where", s.screenshot().pixel(client[0] + 8, client[1] + 8))
            before = open(files[0], "rb").read()
            stamp = os.stat(files[0]).st_mtime_ns
            s.key("s")
            s.wait_still(client)
            s.check(saved() == files and open(files[0], "rb").read() == before and
                    os.stat(files[0]).st_mtime_ns == stamp,
                    "S again on the same frame leaves the saved file as it was", saved())
        s.check(frame_shown(s.screenshot(), client) == frame, "the movie stays paused on that frame",
                frame_shown(s.screenshot(), client))
    s.key("Escape")
s.check(s.wait_exit(30) == 0, "Esc ends the program", s.program_state())
s.finish()
