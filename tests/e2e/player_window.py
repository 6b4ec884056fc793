"""Lumerin started with a movie on its command line: the window's class, title and style, a client
area of the movie's own size centred on the screen and showing every pixel of the movie once, in
place, Space pausing and resuming, Esc ending with code 0."""

import time

from lumerin_e2e import Session, frame_shown, movie_fit_problem, pattern_frame, rect, wait_one_to_one

s = Session("player_window")
# Odd sizes: centring truncates halves, and a client area a pixel off would stretch the picture.
W, H = 321, 241
movie = s.make_movie("pattern.bik", W, H, frames=150, rate=(10, 1),
                     frame_bytes=lambda i: pattern_frame(W, H, i))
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
problem = movie_fit_problem(main, sw, sh, W, H)
s.check(problem is None, "a %dx%d client area in its frame, centred on %dx%d" % (W, H, sw, sh),
        problem or main["rect"])

client = rect(main["client"])
# The pointer rests beside the window, off the picture.
s.move(rect(main["rect"])[0] - 10, client[1] + 20)
wait_one_to_one(s, client, W, H, "playing")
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
    code = s.wait_exit(30)
    s.check(code == 0, "Esc ends the program with exit code 0", s.program_state())
    s.check(s.window() is None, "no Lumerin window left after Esc")
s.finish()
