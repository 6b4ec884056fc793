"""Dialog 106 opened from the control panel and closed with WM_CLOSE, five times in one Lumerin
process: each closing must destroy the dialog and give the panel back enabled, without a wait of
the program's own. The times are printed; the check allows a loaded machine's slowness but not
the seconds of a wait."""

import time

from lumerin_e2e import Session
import convert_e2e as c

WM_CLOSE = 0x0010
OPENINGS = 5

s = Session("convert_dialog_close")
movie = s.make_movie("small.bik", 64, 48, 10)
main = s.start(movie)
if not s.check(main is not None, "Lumerin's window appears"):
    s.finish()


times = []
for i in range(OPENINGS):
    dialog = c.open_dialog(s, main)
    if not s.check(dialog is not None, "opening %d: the convert button opens dialog 106" % i):
        break
    started = time.monotonic()
    s.probe("post", dialog["hwnd"], WM_CLOSE, 0, 0)

    def given_back():
        # Destroyed, not only hidden; then the panel enabled. Only the probe's "not found" (1)
        # counts as gone, not a probe that gave no answer.
        if s.probe("window", "#32770", c.DIALOG_TITLE, "any")[0] != 1:
            return None
        state = s.window("#32770", "", any_state=True)
        return state if state and state.get("enabled") == "1" else None

    last = s.wait_until(given_back, 20, interval=0.05)
    elapsed = time.monotonic() - started
    if not s.check(last is not None, "opening %d: the dialog goes and the panel is enabled again" % i,
                   "%.2f s" % elapsed):
        break
    times.append(elapsed)

print("WM_CLOSE to an enabled panel, as seen from outside: %s s" % " ".join("%.2f" % t for t in times))
# A probe call costs a Wine process start; a wait of the program's would add seconds to every one.
s.check(len(times) == OPENINGS and sorted(times)[OPENINGS // 2] < 1.5,
        "closing gives the panel back without a wait (median below 1.5 s)", times)
s.finish()
