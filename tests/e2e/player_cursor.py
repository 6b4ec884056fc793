"""Cursor auto-hide from outside: with the main window active and nothing open, the cursor is hidden
more than 800 ms and at most 1.3 s after the last mouse move and shown again on the next move;
while the About box is open it stays shown. Times come from one clock: the probe watches the
cursor's position and its shown state and stamps each change."""

import subprocess
import threading

from lumerin_e2e import Session, rect

# What lies between the program's own handling and the probe's view of it: the probe polls every
# 5 ms, and the player's loop sleeps up to 30 ms between two looks at its messages.
SLACK_MS = 100

s = Session("player_cursor")
movie = s.make_movie("quads.bik", 320, 240, frames=100, rate=(10, 1))
main = s.start(movie)
if not s.check(main is not None, "Lumerin's window appears", s.program_state()):
    s.finish()
l, t, r, b = rect(main["client"])
s.move(l + 40, t + 40)


def main_is_active():
    return s.probe("foreground")[1].get("hwnd") == main["hwnd"]


if not s.check(s.wait_until(main_is_active, 5), "the main window is the active window",
               s.probe("foreground")[1].get("class")):
    s.finish()


class Watch:
    """The probe's cursor watch, read while it runs: events are (ms, kind, detail) in the
    probe's clock, kind being move, shown or hidden."""

    def __init__(self, ms):
        self.proc = subprocess.Popen(["wine", s.path("probe.exe"), "cursor-watch", str(ms)],
                                     stdout=subprocess.PIPE, text=True, cwd=s.run_dir)
        self.first = self.proc.stdout.readline().strip()
        self.events = []
        self.ended = False
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            parts = line.split()
            if len(parts) >= 2 and parts[0].isdigit():
                self.events.append((int(parts[0]), parts[1], " ".join(parts[2:])))
            elif parts[:1] == ["end"]:
                self.ended = True

    def showing_at_start(self):
        return "showing=1" in self.first.split()

    def first_after(self, kind, since, timeout):
        """The time of the first `kind` event at or after `since`, waiting up to timeout s."""
        def look():
            return next((e[0] for e in list(self.events) if e[1] == kind and e[0] >= since), None)
        return s.wait_until(look, timeout, interval=0.02)

    def last_time(self):
        return self.events[-1][0] if self.events else 0

    def finish(self):
        self.proc.wait()
        self.reader.join(5)
        print("cursor watch: %s then %s" % (self.first, self.events))
        return self.events


# The hide delay is measured from Lumerin's own reaction to a move, the cursor shown again, so
# that the lag of the input on its way to the program does not count.
watch = Watch(7000)
rested = 0 if not watch.showing_at_start() else watch.first_after("hidden", 0, 3)
if s.check(rested is not None, "the cursor is hidden once the mouse rests", watch.first):
    s.move(l + 80, t + 60)
    shown = watch.first_after("shown", rested, 3)
    if s.check(shown is not None, "a move shows the hidden cursor again", watch.events):
        hidden = watch.first_after("hidden", shown, 3)
        idle = hidden - shown if hidden is not None else None
        s.check(idle is not None and 800 - SLACK_MS < idle <= 1300 + SLACK_MS,
                "cursor hidden more than 800 ms and within 1.3 s after the last move", "%s ms" % idle)
        if hidden is not None:
            s.move(l + 120, t + 90)
            moved = watch.first_after("move", hidden, 3)
            again = watch.first_after("shown", hidden, 3)
            s.check(moved is not None and again is not None and again - moved <= 200,
                    "a move shows the cursor again at once", "move at %s, shown at %s" % (moved, again))
watch.finish()

# While the About box is open the cursor stays shown, however long the mouse rests.
s.key("alt+slash")
about = s.wait_window("#32770", "About", 5000)
if s.check(about is not None, "Alt+/ opens the About box"):
    watch = Watch(2500)
    s.move(l + 60, t + 50)
    events = watch.finish()
    s.check(watch.ended and any(e[1] == "move" for e in events), "the watch ran its span and saw the move",
            (watch.ended, events))
    shown_all_along = watch.showing_at_start() or any(e[1] == "shown" for e in events)
    s.check(shown_all_along and not any(e[1] == "hidden" for e in events),
            "cursor shown and never hidden while the About box is open",
            (watch.first, [e for e in events if e[1] != "move"]))
    ok = next((c for c in s.children(about["hwnd"]) if c["id"] == 1), None)
    if ok:
        ol, ot, orr, ob = ok["rect"]
        s.click((ol + orr) // 2, (ot + ob) // 2)
    s.check(s.wait_gone("#32770", "About", 5000), "OK hides the About box")

s.click(l + 30, t + 30)
if s.check(s.wait_until(main_is_active, 5), "a click makes the main window active again",
           s.probe("foreground")[1].get("class")):
    s.key("Escape")
    s.check(s.wait_exit(30) == 0, "Esc ends the program with exit code 0", s.program_state())
s.finish()
