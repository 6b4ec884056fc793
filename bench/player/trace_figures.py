"""Figures of one playback from the stand-in library's trace (LQ_BINK_TRACE):
  open ID COUNTER_MS CLOCK_MS WxH NUM/DIV FRAMES SOUND PATH
  frame ID NUMBER DUE_MS DECODED_MS NEXT_MS|-
DUE and DECODED are stamped in BinkDoFrame, NEXT in BinkNextFrame ("-": the frame was decoded but
not advanced). Usage: trace_figures.py TRACE [MOVIE_ID]"""

import sys


def figures(lines, movie_id=None):
    opens = {}
    frames = []
    for line in lines:
        parts = line.split()
        if parts[:1] == ["open"] and len(parts) >= 8:
            num, div = (int(v) for v in parts[5].split("/"))
            opens[parts[1]] = {"size": parts[4], "rate": num / div, "frames": int(parts[6])}
        elif parts[:1] == ["frame"] and len(parts) == 6:
            frames.append((parts[1], int(parts[2]), float(parts[3]), float(parts[4]),
                           None if parts[5] == "-" else float(parts[5])))
    if movie_id is None and opens:
        movie_id = max(opens, key=lambda m: sum(1 for f in frames if f[0] == m))
    movie = opens.get(movie_id)
    frames = [f for f in frames if f[0] == movie_id]
    if not movie or not frames:
        return None
    period = 1000.0 / movie["rate"]
    shown = [f for f in frames if f[4] is not None]
    lateness = [f[3] - f[2] for f in shown]
    pump = [f[4] - f[3] for f in shown]
    # The first second apart: a slow first presentation makes the next frames late until the
    # player has caught up, which says nothing about steady playback.
    first_due = shown[0][2] if shown else 0.0
    start_late = sum(1 for f, v in zip(shown, lateness) if f[2] < first_due + 1000.0 and v > period)
    steady = [v for f, v in zip(shown, lateness) if f[2] >= first_due + 1000.0]
    skipped = 0
    for a, b in zip(shown, shown[1:]):
        step = (b[1] - a[1]) % movie["frames"]
        skipped += max(0, step - 1)
    return {
        "movie": "%s at %.3f frames/s, %d frames" % (movie["size"], movie["rate"], movie["frames"]),
        "shown": len(shown),
        "decoded_not_shown": len(frames) - len(shown),
        "seconds": (shown[-1][4] - shown[0][3]) / 1000.0 if shown else 0.0,
        "on_time": sum(1 for v in lateness if v <= period) / len(lateness) if lateness else 0.0,
        "late_max": max(lateness) if lateness else 0.0,
        "late_mean": sum(lateness) / len(lateness) if lateness else 0.0,
        "pump_mean": sum(pump) / len(pump) if pump else 0.0,
        "pump_max": max(pump) if pump else 0.0,
        "skipped": skipped,
        "start_late": start_late,
        "first_pump": pump[0] if pump else 0.0,
        "steady_on_time": sum(1 for v in steady if v <= period) / len(steady) if steady else 0.0,
        "steady_late_max": max(steady) if steady else 0.0,
        "period": period,
        "first_frames": [(f[1], v, p) for f, v, p in zip(shown[:4], lateness, pump)],
    }


def report(f):
    print("movie:                       %s" % f["movie"])
    print("frames shown:                %d in %.1f s" % (f["shown"], f["seconds"]))
    print("decoded within one period:   %.2f%% (period %.1f ms)" % (100.0 * f["on_time"], f["period"]))
    print("lateness:                    largest %.1f ms, mean %.1f ms" % (f["late_max"], f["late_mean"]))
    print("first second:                %d frames late, first pump %.1f ms"
          % (f["start_late"], f["first_pump"]))
    print("first frames (late, pump):   %s" % ", ".join("#%d %.1f/%.1f ms" % f for f in f["first_frames"]))
    print("after the first second:      %.2f%% within one period, largest lateness %.1f ms"
          % (100.0 * f["steady_on_time"], f["steady_late_max"]))
    print("pump per shown frame:        mean %.2f ms, largest %.2f ms (BinkDoFrame to BinkNextFrame)"
          % (f["pump_mean"], f["pump_max"]))
    print("frames skipped:              %d" % f["skipped"])
    print("decoded but not shown:       %d" % f["decoded_not_shown"])


if __name__ == "__main__":
    with open(sys.argv[1]) as trace:
        result = figures(trace.read().splitlines(), sys.argv[2] if len(sys.argv) > 2 else None)
    if result is None:
        sys.exit("trace_figures: no frames in the trace")
    report(result)
