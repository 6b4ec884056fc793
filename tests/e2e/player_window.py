"""Lumerin started with a movie on its command line: the window's class, title, style and rectangle,
the picture stretched over the client area, Space pausing and resuming, Esc ending with code 0."""

import time

from lumerin_e2e import Session, check_stretched, frame_shown, rect

s = Session("player_window")
# Odd sizes: centring truncates halves, and the stretch is not a whole factor.
W, H = 321, 241
movie = s.make_movie("quads.bik", W, H, frames=150, rate=(10, 1))
main = s.start(movie)
if not s.check(main is not None, "a visible window of class LUMERIN titled Lumerin appears"):
    s.finish()

s.check(main["class"] == "LUMERIN" and main["title"] == "Lumerin", "class and title",
        (main["class"], main["title"]))
style = int(main["style"], 16)
s.check(style == 0x16CF0000, "style is the overlapped style, visible", main["style"])

screen = s.screen()
sw, sh = int(screen["cxscreen"]), int(screen["cyscreen"])
x, y = max(0, int(sw * 0.5 - W * 0.5)), max(0, int(sh * 0.5 - H * 0.5))
expected = (x, y, x + min(W, sw), y + min(H, sh))
s.check(rect(main["rect"]) == expected, "window centred and sized for the movie on %dx%d" % (sw, sh),
        main["rect"])


client = rect(main["client"])
s.check(client[2] - client[0] < W and client[3] - client[1] < H,
        "client area smaller than the movie by the frame", main["client"])
s.move(client[0] + 20, client[1] + 20)
time.sleep(0.5)
shot = s.screenshot()
check_stretched(s, shot, client, "playing")
first = frame_shown(shot, client)
time.sleep(0.8)
later = frame_shown(s.screenshot(), client)
s.check(first is not None and later is not None and later > first, "frames advance while playing",
        (first, later))

s.key("space")
time.sleep(0.4)
paused_at = frame_shown(s.screenshot(), client)
time.sleep(1.0)
still = frame_shown(s.screenshot(), client)
s.check(paused_at is not None and still == paused_at, "Space pauses: the picture stops", (paused_at, still))
s.key("space")
time.sleep(0.8)
resumed = frame_shown(s.screenshot(), client)
s.check(resumed is not None and paused_at is not None and resumed > paused_at,
        "Space again resumes: the picture moves on", (paused_at, resumed))

s.key("Escape")
code = s.wait_exit(10)
s.check(code == 0, "Esc ends the program with exit code 0", code)
s.check(s.window() is None, "no Lumerin window left after Esc")
s.finish()
