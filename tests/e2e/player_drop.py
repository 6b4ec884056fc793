"""Movies dropped on Lumerin through the system's drag and drop: a separate program (dragsource.exe)
starts an OLE drag of files when the mouse is pressed on it, xdotool drags to Lumerin and lets go.
A movie dropped on the window opens, sized for it, and plays; two files dropped on the panel open
the first; a drop while the About box is open is refused and changes nothing. Last, a movie is
dropped the way a Linux file manager drops it, through X's drag-and-drop protocol (xdndsource of
the native build, beside mkmovie), which Wine hands to the same drop target."""

import os
import queue
import subprocess
import threading
import time

from lumerin_e2e import Session, check_stretched, frame_shown, movie_fit_problem, rect

s = Session("player_drop")
if not s.check(os.path.exists(s.path("dragsource.exe")), "dragsource.exe beside the probe"):
    s.finish()
small = s.make_movie("small.bik", 161, 121, frames=200, rate=(10, 1))
large = s.make_movie("large.bik", 321, 241, frames=200, rate=(10, 1))
screen = s.screen()
sw, sh = int(screen["cxscreen"]), int(screen["cyscreen"])


def placement(w, h):
    """What the window shows a w x h movie in: a client area of that size, centred."""
    return (w, h)


last_seen = [None]


def settled_at(size):
    """The main window once it is fitted to a movie of that size, else None."""
    w = last_seen[0] = s.window()
    return w if w and movie_fit_problem(w, sw, sh, *size) is None else None


def seen():
    """How the main window was fitted when settled_at last saw it, or what became of the program."""
    w = last_seen[0]
    return "window %s, client %s" % (w["rect"], w["client"]) if w else "no window; %s" % s.program_state()


def main_window(what):
    """The main window; without it the scenario ends on a failed check saying why."""
    w = s.expect_window(what)
    if w is None:
        s.finish()
    return w


def wait_playing(w, what):
    """The picture fills the client area and moves on."""
    client = rect(w["client"])
    first = s.wait_until(lambda: frame_shown(s.screenshot(), client), 10)

    def moved_on():
        f = frame_shown(s.screenshot(), client)
        return f if f is not None and first is not None and f > first else None

    later = s.wait_until(moved_on, 10)
    s.check(later is not None, "%s: the picture moves on" % what, (first, later))
    check_stretched(s, s.screenshot(), client, what)


class DragSource:
    """dragsource.exe at (x, y) offering the files; reads its "drop" lines."""

    def __init__(self, x, y, files):
        self.x, self.y = x, y
        self.lines = queue.Queue()
        self.proc = subprocess.Popen(["wine", s.path("dragsource.exe"), str(x), str(y)] + [s.winpath(f) for f in files],
                                     stdout=subprocess.PIPE, text=True, cwd=s.run_dir)
        threading.Thread(target=self._read, daemon=True).start()
        ready = self._line(20)
        # The drags press the mouse on this window: without it they would go elsewhere.
        if not (s.check(ready and ready.startswith("ready"), "dragsource starts", ready) and
                s.check(s.wait_window("DragSource", "dragsource", 10000) is not None,
                        "the dragsource window is shown", "waited 10 s for a visible DragSource window")):
            self.close()
            s.finish()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.strip())
        self.lines.put("")

    def _line(self, timeout):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            return None

    def drag_to(self, tx, ty):
        """Presses on the source, moves in steps to (tx, ty), lets go; returns the drop effect the
        source was answered, or None when no drag ended within the deadline."""
        sx, sy = self.x + 60, self.y + 40
        s.move(sx, sy)
        time.sleep(0.3)
        s.xdotool("mousedown", 1)
        time.sleep(0.3)
        for i in range(1, 11):
            s.move(sx + (tx - sx) * i // 10, sy + (ty - sy) * i // 10)
            time.sleep(0.05)
        # A last small move over the target, so the drag sees the target under the pointer.
        s.move(tx + 2, ty + 2)
        time.sleep(0.3)
        s.move(tx, ty)
        time.sleep(0.3)
        s.xdotool("mouseup", 1)
        line = self._line(20)
        if not line or not line.startswith("drop"):
            return None, line
        values = dict(part.split("=") for part in line.split()[1:])
        return int(values["effect"]), line

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


main = s.start(small)
settled = main and s.wait_until(lambda: settled_at(placement(161, 121)), 10)
if not s.check(settled, "Lumerin plays the small movie in its window", seen()):
    s.finish()
# Drops come through the OLE drop target, not through the window's extended style.
s.check(not int(main["exstyle"], 16) & 0x10, "the window has no WS_EX_ACCEPTFILES", main["exstyle"])
# Bottom left: clear of the window, the panel under it and the About box at the top left.
SOURCE_AT = (20, sh - 100)
source = DragSource(SOURCE_AT[0], SOURCE_AT[1], [large])

# 1. One movie dropped on the main window: opened, the window sized for it, playing.
client = rect(settled["client"])
effect, line = source.drag_to((client[0] + client[2]) // 2, (client[1] + client[3]) // 2)
s.check(effect == 1, "dropping on the window answers a copy", line)
w = s.wait_until(lambda: settled_at(placement(321, 241)), 15)
s.check(w is not None, "the window is centred and sized for the dropped movie", seen())
if w:
    wait_playing(w, "dropped movie")

# 2. While the About box is open, a drop is refused and the movie stays.
main = main_window("the main window is there before the About box")
s.probe("post", main["hwnd"], 0x111, 104, 0)  # WM_COMMAND 104: the About box
about = s.wait_window("#32770", "About", 10000)
if s.check(about is not None, "the About box is open"):
    box = rect(about["rect"])
    client = rect(main["client"])
    # A point of the client area that the box does not cover.
    spot = next(((x, y) for y in range(client[1] + 10, client[3] - 10, 20)
                 for x in range(client[0] + 10, client[2] - 10, 20)
                 if not (box[0] <= x < box[2] and box[1] <= y < box[3])), None)
    if s.check(spot is not None, "part of the window is not covered by the About box", about["rect"]):
        effect, line = source.drag_to(*spot)
        s.check(effect == 0, "a drop while the About box is open is refused", line)
        time.sleep(1.0)  # what a wrongly taken drop would do needs a moment to show
        s.check(settled_at(placement(321, 241)) is not None, "the window keeps the playing movie's size",
                seen())
    s.probe("post", about["hwnd"], 0x111, 1, 0)  # IDOK: the box hides
    s.check(s.wait_gone("#32770", "About", 10000), "the About box is closed again")
source.close()

# 3. Two files dropped on the control panel: the first is opened.
source = DragSource(SOURCE_AT[0], SOURCE_AT[1], [small, large])
main = main_window("the main window is there before the drop on the panel")


def panel_shown():
    owned = s.owned_windows(main["hwnd"])
    return owned[0] if len(owned) == 1 else None


pr = s.wait_until(panel_shown, 3)
if pr is None:
    # A left click in the window shows a panel that is not shown.
    c = rect(main["client"])
    s.click((c[0] + c[2]) // 2, (c[1] + c[3]) // 2)
    pr = s.wait_until(panel_shown, 5)
if s.check(pr is not None, "the control panel is shown under the window"):
    # The middle of the panel, over one of its controls: the drop goes to the panel itself.
    effect, line = source.drag_to((pr[0] + pr[2]) // 2, (pr[1] + pr[3]) // 2)
    s.check(effect == 1, "dropping two files on the panel answers a copy", line)
    w = s.wait_until(lambda: settled_at(placement(161, 121)), 15)
    s.check(w is not None, "the first of the two movies is opened", seen())
    if w:
        wait_playing(w, "first dropped movie")
source.close()

# 4. From a Linux program through XDND: a file with a space in its name, on the main window.
xdndsource = os.path.join(os.path.dirname(os.path.abspath(s.args.mkmovie)), "xdndsource")
spaced = s.make_movie("large movie.bik", 321, 241, frames=200, rate=(10, 1))
if s.check(os.path.exists(xdndsource), "xdndsource beside mkmovie", xdndsource):
    c = rect(main_window("the main window is there before the X drop")["client"])
    answer = subprocess.run([xdndsource, str((c[0] + c[2]) // 2), str((c[1] + c[3]) // 2), spaced],
                            stdout=subprocess.PIPE, text=True, timeout=60)
    s.check(answer.returncode == 0 and "finished accept=1 action=XdndActionCopy" in answer.stdout,
            "Wine answers the X drop as a copy", answer.stdout.strip().replace("\n", "; "))
    w = s.wait_until(lambda: settled_at(placement(321, 241)), 15)
    s.check(w is not None, "the file dropped through X is opened and the window sized for it", seen())
    if w:
        wait_playing(w, "movie dropped through X")

# Without the window no Esc is sent, so an exit of its own cannot pass for Esc's.
main = s.expect_window("the main window is there before Esc")
if main:
    s.probe("post", main["hwnd"], 0x102, 27, 0)  # WM_CHAR Esc
    s.check(s.wait_exit(30) == 0, "Esc still ends the program with exit code 0", s.program_state())
s.finish()
