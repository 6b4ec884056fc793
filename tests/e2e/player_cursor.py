"""Cursor auto-hide from outside: with the main window active and nothing open, the cursor is hidden
more than 800 ms and at most 1.3 s after the last mouse move and shown again on the next move;
while the About box is open it stays shown. Times come from one clock: the probe watches the
cursor's position and its shown state and stamps each change."""

import subprocess
import time

from lumerin_e2e import Session, rect

# What lies between the program's own handling and the probe's view of it: the probe polls every
# 5 ms, and the player's loop sleeps up to 30 ms between two looks at its messages.
SLACK_MS = 100

s = Session("player_cursor")
movie = s.make_movie("quads.bik", 320, 240, frames=100, rate=(10, 1))
main = s.start(movie)
if not s.check(main is not None, "Lumerin's window appears"):
    s.finish()
l, t, r, b = rect(main["client"])
s.move(l + 40, t + 40)
time.sleep(0.5)
fg = s.probe("foreground")[1]
s.check(fg.get("hwnd") == main["hwnd"], "the main window is the active window", fg.get("class"))


def watch(ms, moves):
    """Runs the probe's cursor watch for ms milliseconds; moves is a list of (seconds after the watch
    is ready, x, y). Returns the watch's events as (ms, kind, detail)."""
    proc = subprocess.Popen(["wine", s.path("probe.exe"), "cursor-watch", str(ms)], stdout=subprocess.PIPE,
                            text=True, cwd=s.run_dir)
    first = proc.stdout.readline()
    ready = time.monotonic()
    for after, x, y in moves:
        time.sleep(max(0, ready + after - time.monotonic()))
        s.move(x, y)
    events = []
    for line in proc.stdout:
        parts = line.split()
        if len(parts) >= 2 and parts[0].isdigit():
            events.append((int(parts[0]), parts[1], " ".join(parts[2:])))
    proc.wait()
    print("cursor watch: %s then %s" % (first.strip(), events))
    return events


def first_after(events, kind, since):
    return next((e[0] for e in events if e[1] == kind and e[0] >= since), None)


events = watch(4500, [(0.2, l + 80, t + 60), (2.6, l + 120, t + 90)])
moves = [e[0] for e in events if e[1] == "move"]
if s.check(len(moves) >= 2, "the probe saw both moves", moves):
    hidden = first_after(events, "hidden", moves[0])
    idle = hidden - moves[0] if hidden is not None and hidden < moves[1] else None
    s.check(idle is not None and 800 - SLACK_MS < idle <= 1300 + SLACK_MS,
            "cursor hidden more than 800 ms and within 1.3 s after the last move", "%s ms" % idle)
    shown = first_after(events, "shown", moves[1])
    s.check(shown is not None and shown - moves[1] <= 200, "a move shows the cursor again at once",
            "%s ms" % (shown - moves[1] if shown is not None else None))

# While the About box is open the cursor stays shown, however long the mouse rests.
s.key("alt+slash")
about = s.wait_window("#32770", "About", 3000)
if s.check(about is not None, "Alt+/ opens the About box"):
    events = watch(2500, [(0.1, l + 60, t + 50)])
    s.check(not any(e[1] == "hidden" for e in events), "cursor never hidden while the About box is open",
            [e for e in events if e[1] != "move"])
    ok = next((c for c in s.children(about["hwnd"]) if c["id"] == 1), None)
    if ok:
        ol, ot, orr, ob = ok["rect"]
        s.click((ol + orr) // 2, (ot + ob) // 2)
        s.wait_gone("#32770", "About", 3000)

s.click(l + 30, t + 30)
time.sleep(0.3)
s.key("Escape")
s.check(s.wait_exit(10) == 0, "Esc ends the program with exit code 0", s.exit_code)
s.finish()
