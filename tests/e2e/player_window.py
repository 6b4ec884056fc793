"""Lumerin started with a movie on its command line: the window's class, title, style and rectangle,
the picture stretched over the client area, Space pausing and resuming, Esc ending with code 0."""

import time

from lumerin_e2e import Session, frame_shown, rect, wait_stretched

s = Session("player_window")
# Odd sizes: centring truncates halves, and the stretch is not a whole factor.
W, H = 321, 241
movie = s.make_movie("quads.bik", W, H, frames=150, rate=(10, 1))
s.start(movie, wait_window=False)
# Found by the started process, not by class and title, so that those two are really checked.
own = s.wait_until(lambda: [w for w in s.own_windows() if int(w["owner"], 16) == 0], 20)
if not s.check(len(own or []) == 1, "the started program shows one visible unowned top-level window",
               own or s.program_state()):
    s.finish()
s.check((own[0]["class"], own[0]["title"]) == ("LUMERIN", "Lumerin"), "its class and title",
        (own[0]["class"], own[0]["title"]))
main = s.window(own[0]["class"], own[0]["title"])
if not s.check(main is not None and main["hwnd"] == own[0]["hwnd"], "the window's details are read",
               main and main["hwnd"]):
    s.finish()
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
wait_stretched(s, client, "playing")
first = s.wait_frame(client)
later = s.wait_frame(client, lambda f: first is not None and f is not None and f > first)
s.check(first is not None and later is not None and later > first, "frames advance while playing",
        (first, later))

s.key("space")
paused_at = s.wait_still(client)
time.sleep(1.0)
still = frame_shown(s.screenshot(), client)
s.check(paused_at is not None and still == paused_at, "Space pauses: the picture stops", (paused_at, still))
if paused_at is not None:
    s.key("space")
    resumed = s.wait_frame(client, lambda f: f is not None and f > paused_at)
    s.check(resumed is not None and resumed > paused_at, "Space again resumes: the picture moves on",
            (paused_at, resumed))

if s.check(s.wait_foreground(main["hwnd"]), "the window is active before Esc", s.probe("foreground")[1]):
    s.key("Escape")
    code = s.wait_exit(10)
    s.check(code == 0, "Esc ends the program with exit code 0", s.program_state())
    s.check(s.window() is None, "no Lumerin window left after Esc")
s.finish()
