"""Lumerin started with a movie on its command line: the window's class, title, style and rectangle,
the picture stretched over the client area, Space pausing and resuming, Esc ending with code 0."""

import time

from lumerin_e2e import Session, colour_distance, frame_of_colour, quad_colour, rect

s = Session("player_window")
# Odd sizes: centring truncates halves, and the stretch is not a whole factor.
W, H = 321, 241
movie = s.make_movie("quads.bik", W, H, frames=250, rate=(10, 1))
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


def frame_shown(image, client):
    """The frame index shown in the code quadrant of the client area, or None."""
    l, t, r, b = client
    return frame_of_colour(image.pixel(l + (r - l) * 3 // 4, t + (b - t) * 3 // 4))


def check_stretched(image, client, what):
    """The picture's quadrants fill the client rectangle: sampled colours inside each quadrant and
    the positions of the colour edges along both axes."""
    l, t, r, b = client
    cw, ch = r - l, b - t
    wrong = []
    for fx in (0.05, 0.25, 0.45, 0.55, 0.75, 0.95):
        for fy in (0.05, 0.25, 0.45, 0.55, 0.95):
            want = quad_colour(fx, fy)
            px, py = l + int(cw * fx), t + int(ch * fy)
            got = image.pixel(px, py)
            if want is None:
                if frame_of_colour(got) is None:
                    wrong.append(("code", px, py, got))
            elif colour_distance(got, want) > 6:
                wrong.append((want, px, py, got))
    s.check(not wrong, what + ": quadrant colours over the whole client area", wrong[:4])
    # The red/green edge on the top half and the red/blue edge on the left half sit at the
    # middle of the client area; one pixel either side for the blending of the stretch.
    row = t + ch // 4
    edge_x = next((px for px in range(l, r) if image.pixel(px, row)[1] > 130), None)
    col = l + cw // 4
    edge_y = next((py for py in range(t, b) if image.pixel(col, py)[2] > 130), None)
    s.check(edge_x is not None and abs(edge_x - (l + cw / 2)) <= 1.5 and
            edge_y is not None and abs(edge_y - (t + ch / 2)) <= 1.5,
            what + ": quadrant edges at the middle of the client area",
            "x %s (middle %.1f), y %s (middle %.1f)" % (edge_x, l + cw / 2, edge_y, t + ch / 2))
    # Nothing of the picture outside the client area, e.g. the caption keeps its own colours.
    if t > 0:
        outside = image.pixel(l + cw // 4, t - 2)
        s.check(colour_distance(outside, quad_colour(0.25, 0.25)) > 40, what + ": picture stays inside",
                outside)


client = rect(main["client"])
s.check(client[2] - client[0] < W and client[3] - client[1] < H,
        "client area smaller than the movie by the frame", main["client"])
s.move(client[0] + 20, client[1] + 20)
time.sleep(0.5)
shot = s.screenshot()
check_stretched(shot, client, "playing")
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
