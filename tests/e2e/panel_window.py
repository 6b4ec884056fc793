"""The control panel at start along the bottom of the main window; a left click in the main window
hides it and the next shows it again at its place; dragging the main window by its caption takes
the panel along."""

import time

from lumerin_e2e import Session, rect

s = Session("panel_window")
W, H = 480, 320
movie = s.make_movie("quads.bik", W, H, frames=300, rate=(10, 1))
main = s.start(movie)
if not s.check(main is not None, "Lumerin's window appears", s.program_state()):
    s.finish()


def panel_rect():
    """The visible window owned by the main window (the control panel), or None."""
    owned = s.owned_windows(main["hwnd"])
    return owned[0] if len(owned) == 1 else None


def main_rect():
    w = s.window()
    return rect(w["rect"]) if w else None


screen = s.screen()
sh = int(screen["cyscreen"])
m = rect(main["rect"])
p = s.wait_until(panel_rect, 3)
if not s.check(p is not None, "one visible window owned by the main window: the panel"):
    s.finish()
# Along the bottom edge, inset by the dialog frame on both sides (never narrower than at start).
frame = p[0] - m[0]
s.check(p[1] == m[3], "the panel's top is the main window's bottom", (p, m))
s.check(0 <= frame <= 8 and p[2] - p[0] >= (m[2] - m[0]) - 2 * frame, "left edge inset by the dialog frame",
        (p, m))
s.check(p[3] <= sh, "the panel fits on the screen", p)
start_width = p[2] - p[0]

client = rect(main["client"])
inside = ((client[0] + client[2]) // 2, (client[1] + client[3]) // 2)
s.click(*inside)
s.check(s.wait_until(lambda: panel_rect() is None, 5), "a left click in the main window hides the panel")
# The runner keeps the two clicks further apart than a double click, which would switch the
# screen mode.
s.click(*inside)
back = s.wait_until(panel_rect, 5)
s.check(back == p, "the next left click shows it at the same place", back)

# Drag the main window by its caption.
before = main_rect()
if not s.check(before is not None, "the main window before the drag", s.program_state()):
    s.finish()
grab = ((before[0] + before[2]) // 2, client[1] - 8)
dx, dy = -120, -90
s.move(*grab)
time.sleep(0.2)
s.xdotool("mousedown", 1)
for step in range(1, 6):
    s.xdotool("mousemove", grab[0] + dx * step // 5, grab[1] + dy * step // 5)
    time.sleep(0.1)
s.xdotool("mouseup", 1)
moved = s.wait_until(lambda: (lambda m: m if m and m != before else None)(main_rect()), 5)
if s.check(moved is not None, "the caption drag moves the main window", moved):
    mdx, mdy = moved[0] - before[0], moved[1] - before[1]
    after = s.wait_until(lambda: (lambda p: p if p and p[1] == moved[3] else None)(panel_rect()), 5)
    s.check(after is not None and (after[0] - p[0], after[1] - p[1]) == (mdx, mdy) and
            after[2] - after[0] == start_width,
            "the panel moves along by the same offset (%d, %d), its width kept" % (mdx, mdy), (after, moved))

if s.check(s.wait_foreground(main["hwnd"]), "the main window is active before Esc", s.probe("foreground")[1]):
    s.key("Escape")
    s.check(s.wait_exit(30) == 0, "Esc ends the program with exit code 0", s.program_state())
s.finish()
