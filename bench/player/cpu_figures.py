"""CPU time of a Wine program measured from outside: its Linux threads and the wineserver of its
prefix, read from /proc. Only processes of this prefix are looked at."""

import os
import time

TICKS = os.sysconf("SC_CLK_TCK")


def _read(path, mode="r"):
    try:
        with open(path, mode) as f:
            return f.read()
    except OSError:
        return None


def _ticks(stat_path):
    """utime + stime of a /proc stat file, or None when it is gone."""
    text = _read(stat_path)
    if text is None:
        return None
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def find_processes(prefix, exe_name):
    """Linux pids of the program (its command line names exe_name and its WINEPREFIX is prefix)
    and of the prefix's wineserver (which runs in the prefix's server folder, named after the
    prefix folder's device and inode)."""
    st = os.stat(prefix)
    server_dir = "server-%x-%x" % (st.st_dev, st.st_ino)
    program = server = None
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        cmdline = _read("/proc/%s/cmdline" % entry, "rb")
        if not cmdline:
            continue
        argv0 = cmdline.split(b"\0")[0].decode("utf-8", "replace")
        if os.path.basename(argv0).startswith("wineserver"):
            try:
                if os.path.basename(os.readlink("/proc/%s/cwd" % entry)) == server_dir:
                    server = int(entry)
            except OSError:
                pass
        elif exe_name.encode() in cmdline and b"probe.exe" not in cmdline:
            environ = _read("/proc/%s/environ" % entry, "rb") or b""
            if ("WINEPREFIX=%s" % prefix).encode() in environ.split(b"\0"):
                program = int(entry)
    return program, server


def _comm(program, tid):
    return (_read("/proc/%d/task/%s/comm" % (program, tid)) or "?").strip()


def _sample(program, server):
    threads = {}
    for tid in os.listdir("/proc/%d/task" % program):
        t = _ticks("/proc/%d/task/%s/stat" % (program, tid))
        if t is not None:
            threads[tid] = t
    return threads, _ticks("/proc/%d/stat" % server)


def measure(program, server, seconds):
    """Shares of one core over `seconds`: the program's main thread (Wine runs a program's first
    thread, the player's UI thread and loop, on the process's first Linux thread), the whole
    program (Wine's own threads included: wined3d's command stream, the GL rasteriser, sound) and
    the wineserver."""
    threads0, server0 = _sample(program, server)
    start = time.monotonic()
    time.sleep(seconds)
    threads1, server1 = _sample(program, server)
    wall = time.monotonic() - start
    used = {tid: threads1[tid] - threads0.get(tid, 0) for tid in threads1}
    core = TICKS * wall
    main = used.get(str(program), 0)
    return {
        "main": main / core,
        "program": sum(used.values()) / core,
        "server": (server1 - server0) / core if server0 is not None and server1 is not None else float("nan"),
        "seconds": wall,
        "threads": sorted(((v / core, tid, _comm(program, tid)) for tid, v in used.items()), reverse=True),
    }


def report(label, f):
    print("CPU %-8s (%.1f s):        main thread %.1f%% + wineserver %.1f%% = %.1f%% of a core; "
          "whole program %.1f%%" % (label, f["seconds"], 100 * f["main"], 100 * f["server"],
                                     100 * (f["main"] + f["server"]), 100 * f["program"]))
    busy = ", ".join("%s %.1f%%" % (name, 100 * share) for share, tid, name in f["threads"][:3])
    print("    busiest threads of the program: %s" % busy)
