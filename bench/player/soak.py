"""Soak (not a test): a 2-second 160x120 movie with sound looping in Lumerin under Wine, with a seek
(Home, back to the first frame) every minute; once a minute the private memory (Private_Clean +
Private_Dirty of /proc/PID/smaps_rollup) and the resident size (VmRSS) of the program's Linux
process, read from outside. Prints the figures a minute, then the growth a minute fitted over
all minutes after the second. Run inside scripts/winenv.sh (bench/soak.sh does).
  --minutes N (60)   --no-sound (the movie without its sound)   --no-seek
  --paused (Space at the start: no frames drawn; no seeks)   --no-csmt (Wine's Direct3D command
  thread off for Lumerin.exe, as lumerin-wine.sh runs it)"""

import os
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
sys.path.insert(0, here)
import convert_e2e as c  # noqa: E402
import cpu_figures  # noqa: E402
from lumerin_e2e import Session  # noqa: E402

s = Session("bench_soak")
minutes = int(s.extra[s.extra.index("--minutes") + 1]) if "--minutes" in s.extra else 60
sound = "--no-sound" not in s.extra
paused = "--paused" in s.extra
seek = "--no-seek" not in s.extra and not paused
# Set either way: the prefixes of scripts/winenv.sh have the thread off for every program.
subprocess.run(["wine", "reg", "add", "HKCU\\Software\\Wine\\AppDefaults\\Lumerin.exe\\Direct3D", "/v", "csmt",
                "/t", "REG_DWORD", "/d", "0" if "--no-csmt" in s.extra else "1", "/f"],
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
movie = c.make_movie(s, "loop.bik", 160, 120, 60, (30, 1), audio_seconds=2 if sound else None)[0]
main = s.start(movie)
if not s.check(main is not None, "Lumerin plays the movie"):
    s.finish()
program, _ = cpu_figures.find_processes(os.environ["WINEPREFIX"], "Lumerin.exe")
if not s.check(program is not None, "found Lumerin's process"):
    s.finish()


def memory():
    """(private MiB, resident MiB) of the program's process, or None once it is gone."""
    try:
        rollup = open("/proc/%s/smaps_rollup" % program).read().splitlines()
        status = open("/proc/%s/status" % program).read().splitlines()
    except OSError:
        return None
    kb = {line.split(":")[0]: int(line.split()[1]) for line in rollup + status
          if line.split(":")[0] in ("Private_Clean", "Private_Dirty", "VmRSS")}
    return (kb["Private_Clean"] + kb["Private_Dirty"]) / 1024.0, kb["VmRSS"] / 1024.0


if paused:
    s.probe("post", main["hwnd"], 0x102, 32, 0)  # WM_CHAR Space
print("soak: 160x120 30/1, 2 s, %s, %s%s%s, %d minutes" % (
    "with sound" if sound else "without sound", "a seek a minute" if seek else "no seeks",
    ", paused" if paused else "", ", csmt off" if "--no-csmt" in s.extra else "", minutes))
samples = []
start = time.monotonic()
for minute in range(minutes + 1):
    while time.monotonic() < start + minute * 60:
        time.sleep(1)
    figures = memory()
    if not s.check(figures is not None, "Lumerin still runs at minute %d" % minute, s.program_state()):
        break
    samples.append((minute, figures[0], figures[1]))
    print("minute %3d: private %7.1f MiB, resident %7.1f MiB" % (minute, figures[0], figures[1]), flush=True)
    if seek and minute < minutes:
        s.probe("post", main["hwnd"], 0x100, 0x24, 0)  # WM_KEYDOWN Home


def slope(points):
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    return sum((x - mx) * (y - my) for x, y in points) / sxx if sxx else 0.0


steady = [p for p in samples if p[0] >= 2]
if len(steady) >= 3:
    print("growth from minute 2 to %d: private %+.3f MiB a minute (%.1f -> %.1f MiB), resident %+.3f MiB a minute "
          "(%.1f -> %.1f MiB)" % (steady[-1][0], slope([(m, p) for m, p, _ in steady]), steady[0][1], steady[-1][1],
                                 slope([(m, r) for m, _, r in steady]), steady[0][2], steady[-1][2]))
s.probe("post", main["hwnd"], 0x102, 27, 0)  # WM_CHAR Esc
s.check(s.wait_exit(20) == 0, "Lumerin closed with Esc", s.program_state())
s.finish()
