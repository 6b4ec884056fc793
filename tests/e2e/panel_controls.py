"""The control panel's controls in the running player: the button images on screen equal the
project's drawings; dragging the seek bar's thumb to the middle continues the movie from the
middle; stop pauses, shows the play triangle and goes to the start; play then resumes from there;
the convert button runs dialog 106 and the open button the file chooser, each with the panel
disabled until it closes."""

import os
import sys
import time

from lumerin_e2e import Session, frame_shown, rect

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import pixelart  # noqa: E402

ART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "player", "res", "bitmaps")
TBM_GETPOS = 0x400
# Slow enough that the thumb moves by at most one step (4 pixels) between finding and grabbing it.
FRAMES, RATE = 250, 4

s = Session("panel_controls")
W, H = 400, 300
movie = s.make_movie("quads.bik", W, H, frames=FRAMES, rate=(RATE, 1))
main = s.start(movie)
if not s.check(main is not None, "Lumerin's window appears", s.program_state()):
    s.finish()
client = rect(main["client"])
owned = s.wait_until(lambda: [w for w in s.windows() if int(w["owner"], 16) == int(main["hwnd"], 16)], 5)
if not s.check(len(owned or []) == 1, "the control panel is shown", owned):
    s.finish()
controls = {c["id"]: c for c in s.children(owned[0]["hwnd"])}
if not s.check(all(i in controls for i in (1000, 1004, 1005, 1006, 1007)), "the panel's controls",
               sorted(controls)):
    s.finish()


def art_pixels(name):
    art = pixelart.load_art(os.path.join(ART, name + ".art"))
    return [[((p >> 16) & 255, (p >> 8) & 255, p & 255) for p in row] for row in art.rows]


def shows(image, control_id, name):
    """Whether the drawing appears pixel for pixel somewhere inside the button."""
    want = art_pixels(name)
    h, w = len(want), len(want[0])
    l, t, r, b = controls[control_id]["rect"]
    for y0 in range(t, b - h + 1):
        for x0 in range(l, r - w + 1):
            if all(image.pixel(x0 + x, y0 + y) == want[y][x] for y in range(h) for x in range(w)):
                return True
    return False


def seek_position():
    status, values, _ = s.probe("send", controls[1000]["child"], TBM_GETPOS, 0, 0)
    return int(values["result"]) if status == 0 else None


def frame_now():
    return frame_shown(s.screenshot(), client)


def enabled(control_id):
    """Whether the panel's control is enabled now."""
    now = {c["id"]: c for c in s.children(owned[0]["hwnd"])}
    return control_id in now and now[control_id]["enabled"] == "1"


def shows_in_time(control_id, name, timeout=5):
    """Waits until the button shows the drawing; whether it did."""
    return bool(s.wait_until(lambda: shows(s.screenshot(), control_id, name), timeout, interval=0.2))


def centre(control_id):
    l, t, r, b = controls[control_id]["rect"]
    return (l + r) // 2, (t + b) // 2


def find_thumb(image):
    """(thumb x, row y, channel left, channel right) in the seek bar: the channel is the white box
    along the bar's bottom, the thumb's two outline columns the only other pixels inside it."""
    l, t, r, b = controls[1000]["rect"]
    y = b - 4
    white = [x for x in range(l, r) if image.pixel(x, y) == (255, 255, 255)]
    if not white:
        return None
    inner = [x for x in range(white[0], white[-1] + 1) if image.pixel(x, y) != (255, 255, 255)]
    if len(inner) < 2 or inner[-1] - inner[0] > 30:
        return None
    return (inner[0] + inner[-1]) // 2, y, white[0], white[-1]


# The buttons while playing, once the movie's first frames are on the screen.
s.wait_frame(client)
for control_id, name in ((1004, "pause"), (1005, "stop"), (1006, "open"), (1007, "convert")):
    s.check(shows_in_time(control_id, name), "button %d shows %s.art" % (control_id, name))

# Drag the seek bar's thumb to the middle of its channel and let go.
thumb = s.wait_until(lambda: find_thumb(s.screenshot()), 5)
if s.check(thumb is not None, "the seek bar's thumb is found", thumb):
    x, y, left, right = thumb
    middle = (left + right) // 2
    s.move(x, y)
    time.sleep(0.1)
    s.xdotool("mousedown", 1)
    for step in range(1, 9):
        s.xdotool("mousemove", x + (middle - x) * step // 8, y)
        time.sleep(0.08)
    s.xdotool("mouseup", 1)
    position = s.wait_until(lambda: (lambda p: p if p is not None and 45 <= p <= 55 else None)(seek_position()), 3)
    s.check(position is not None, "the seek bar is let go near its middle", seek_position())
    if position is not None:
        target = FRAMES * position * 0.01
        first = s.wait_frame(client, lambda f: f is not None and f >= target)
        s.check(first is not None and target <= first <= target + 3 * RATE,
                "the movie continues from the middle (frame %d on)" % target, first)
        later = s.wait_frame(client, lambda f: first is not None and f is not None and f > first)
        s.check(first is not None and later is not None and later > first, "and goes on playing",
                (first, later))

# Stop: pause, the play triangle, the first frame next.
s.click(*centre(1005))
s.check(shows_in_time(1004, "play"), "after stop the play button shows play.art")
stopped = s.wait_still(client)
time.sleep(1.0)
now = frame_now()
s.check(stopped is not None and now == stopped, "after stop the picture stands still", (stopped, now))
s.check(s.wait_until(lambda: seek_position() == 0, 5), "the seek bar goes to the start", seek_position())

s.click(*centre(1004))
resumed = s.wait_frame(client, lambda f: f is not None and f != stopped)
s.check(resumed is not None and resumed <= 3 * RATE, "play resumes from the start", resumed)
later = s.wait_frame(client, lambda f: resumed is not None and f is not None and f > resumed)
s.check(resumed is not None and later is not None and later > resumed, "and plays on", (resumed, later))
s.check(shows_in_time(1004, "pause"), "the play button shows pause.art again")

# Convert: dialog 106 runs owned by the main window, the panel disabled until it closes.
s.click(*centre(1007))
dialog = s.wait_until(lambda: next((w for w in s.windows() if w["title"] == "bik -> avi"), None), 5)
if s.check(dialog is not None and int(dialog["owner"], 16) == int(main["hwnd"], 16),
           "the convert button opens dialog 106 owned by the main window", dialog):
    s.click(*centre(1004))
    time.sleep(0.8)
    s.check(shows(s.screenshot(), 1004, "pause"), "while it is open a click on play/pause does nothing")
    s.probe("post", dialog["hwnd"], 0x0010, 0, 0)  # WM_CLOSE
    s.check(s.wait_until(lambda: all(w["title"] != "bik -> avi" for w in s.windows()), 5),
            "dialog 106 closes")
    s.check(s.wait_until(lambda: enabled(1004), 5), "the panel is enabled again")
    s.click(*centre(1004))
    s.check(s.wait_until(lambda: shows(s.screenshot(), 1004, "play"), 3),
            "afterwards the panel works again: play/pause pauses")

# Open: the file chooser, owned by the main window, the panel disabled until it is cancelled.
s.click(*centre(1006))
chooser = s.wait_until(lambda: next((w for w in s.windows() if w["class"] == "#32770" and w["title"]
                                     and int(w["owner"], 16) == int(main["hwnd"], 16)), None), 5)
if s.check(chooser is not None, "the open button shows a file chooser owned by the main window", chooser):
    s.click(*centre(1004))
    time.sleep(0.8)
    s.check(shows(s.screenshot(), 1004, "play"), "while it is open a click on play/pause does nothing")
    s.probe("post", chooser["hwnd"], 0x0010, 0, 0)  # WM_CLOSE: cancelled
    s.check(s.wait_until(lambda: all(w["hwnd"] != chooser["hwnd"] for w in s.windows()), 5),
            "the chooser closes")
    s.check(s.wait_until(lambda: enabled(1004), 5), "the panel is enabled again")
    s.click(*centre(1004))
    s.check(s.wait_until(lambda: shows(s.screenshot(), 1004, "pause"), 3),
            "afterwards the panel works again: play/pause resumes")

# The panel's buttons took the activation; a click on the picture gives it back to the main window.
s.click((client[0] + client[2]) // 2, (client[1] + client[3]) // 3)
if s.check(s.wait_foreground(main["hwnd"]), "the main window is active before Esc", s.probe("foreground")[1]):
    s.key("Escape")
    s.check(s.wait_exit(30) == 0, "Esc ends the program with exit code 0", s.program_state())
s.finish()
