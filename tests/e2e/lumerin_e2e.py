"""Runner for Lumerin's end-to-end checks: a private Wine prefix on a virtual desktop, a run folder
with Lumerin.exe and the stand-in binkw32.dll, movies made with mkmovie, the probe for window state,
screenshots for pixels and xdotool for input. See README.md in this folder for the API."""

import argparse
import atexit
import functools
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

SCREEN_W, SCREEN_H = 1024, 768


def parse_keys(text):
    """key=value lines into a dict; other lines are left out."""
    values = {}
    for line in text.splitlines():
        key, sep, value = line.partition("=")
        if sep and " " not in key:
            values[key] = value
    return values


def utf8_locales(*names):
    """Makes the UTF-8 locales (such as "ru_RU.UTF-8") usable for Wine programs started from here:
    those the machine lacks are made with localedef in a private folder (removed at exit), named by
    LOCPATH in os.environ. Wine takes its ANSI code page from the locale; without the locale it cannot
    convert non-ASCII names at all."""
    missing = [n for n in names
               if subprocess.run(["locale", "charmap"], env=dict(os.environ, LC_ALL=n), stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL).stdout.strip() != b"UTF-8"]
    if not missing:
        return
    folder = os.environ.get("LOCPATH")
    if not folder:
        folder = tempfile.mkdtemp(prefix="lumerin-locales.")
        atexit.register(shutil.rmtree, folder, True)
    # LOCPATH takes the place of the system's locales: every name asked for is made there.
    for name in names:
        if os.path.isdir(os.path.join(folder, name)):
            continue
        made = subprocess.run(["localedef", "-i", name.split(".")[0], "-f", "UTF-8", os.path.join(folder, name)],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if not os.path.isdir(os.path.join(folder, name)):
            sys.exit("cannot make the %s locale: %s" % (name, made.stdout.decode(errors="replace")))
    os.environ["LOCPATH"] = folder


def on_ci():
    """CI's machine runs as root, can mount a tmpfs and has the disk space: there nothing may be
    skipped for want of them."""
    return os.environ.get("CI") == "true"


def skip(reason):
    """Ends a scenario that this machine cannot run, for CTest to report as skipped (exit code 77)
    with the reason; under CI=true it is a failure instead."""
    if on_ci():
        print("FAIL not run under CI=true, where it must: %s" % reason)
        sys.exit(1)
    print("skipped: %s" % reason)
    sys.exit(77)


def rect(text):
    """"l,t,r,b" into a tuple of four ints."""
    return tuple(int(v) for v in text.split(","))


class Image:
    """A screenshot as packed RGB rows."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    @staticmethod
    def from_ppm(blob):
        # P6 header: magic, width, height, maxval, each followed by one whitespace byte
        fields, pos = [], 0
        while len(fields) < 4:
            while blob[pos:pos + 1].isspace():
                pos += 1
            if blob[pos:pos + 1] == b"#":
                pos = blob.index(b"\n", pos) + 1
                continue
            end = pos
            while not blob[end:end + 1].isspace():
                end += 1
            fields.append(blob[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit binary PPM")
        width, height = int(fields[1]), int(fields[2])
        data = blob[pos + 1:pos + 1 + width * height * 3]
        if len(data) != width * height * 3:
            raise ValueError("short PPM")
        return Image(width, height, data)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def save_png(self, path):
        ppm = b"P6\n%d %d\n255\n" % (self.width, self.height) + self.data
        subprocess.run(["convert", "ppm:-", path], input=ppm, check=True)


def colour_distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


class Session:
    """One run of Lumerin in a fresh prefix. Construct it inside scripts/winenv.sh."""

    def __init__(self, name, argv=None):
        parser = argparse.ArgumentParser()
        parser.add_argument("--bin", required=True, help="folder with Lumerin.exe")
        parser.add_argument("--tools", help="folder with probe.exe and probehook.dll (default: --bin)")
        parser.add_argument("--standin", required=True, help="the stand-in binkw32.dll")
        parser.add_argument("--mkmovie", required=True, help="the native mkmovie program")
        parser.add_argument("--keep", action="store_true", help="keep the run folder")
        self.args, self.extra = parser.parse_known_args(argv)
        self.name = name
        self.failures = 0
        self.started = time.monotonic()
        if not os.environ.get("WINEPREFIX") or not os.environ.get("DISPLAY"):
            sys.exit("%s: run me inside scripts/winenv.sh" % name)
        self.run_dir = tempfile.mkdtemp(prefix="lumerin-%s." % name)
        self.cleaned_up = False
        # Also when a scenario stops on an exception: the program is stopped and big movies go.
        atexit.register(self._clean_up)
        self.program = None
        self.last_click = None  # (button, x, y, monotonic time when it was sent)
        self._double_click_rule = None  # (milliseconds, pixels) once read from the probe
        self.program_out = queue.Queue()
        self.pid = None
        self.exit_code = None
        self.keymap_holder = None
        shutil.copy(os.path.join(self.args.bin, "Lumerin.exe"), self.run_dir)
        tools = self.args.tools or self.args.bin
        for f in ("probe.exe", "probehook.dll"):
            shutil.copy(os.path.join(tools, f), self.run_dir)
        shutil.copy(self.args.standin, os.path.join(self.run_dir, "binkw32.dll"))
        # Test helpers built beside the probe, for the scenarios that use them.
        for f in ("dragsource.exe",):
            if os.path.exists(os.path.join(tools, f)):
                shutil.copy(os.path.join(tools, f), self.run_dir)
        self._virtual_desktop()

    # ---- environment -------------------------------------------------------------------------

    def _virtual_desktop(self):
        """Every program of the prefix runs in one Wine virtual desktop of the Xvfb screen's size,
        where Wine draws window frames itself and screen coordinates are root-window pixels."""
        for key, value, data in (("HKCU\\Software\\Wine\\Explorer", "Desktop", "Default"),
                                 ("HKCU\\Software\\Wine\\Explorer\\Desktops", "Default",
                                  "%dx%d" % (SCREEN_W, SCREEN_H))):
            subprocess.run(["wine", "reg", "add", key, "/v", value, "/d", data, "/f"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The desktop setting is read when the desktop is made, so the prefix's server (left running
        # by wineboot) is stopped first; the prefix is this session's own. The server saves the
        # registry when it stops.
        subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"])

    def keyboard_layout(self, layouts):
        """Gives this session's X display the keyboard layouts named as setxkbmap names them
        ("us,ru"); returns the keymap as xkbcomp prints it, for checks of what the keys type. Xvfb
        goes back to its own keymap whenever its last client leaves, so a client of the session's
        own holds the display open until the session ends."""
        if self.keymap_holder is None:
            # It prints the screen's size once it is connected, then sleeps.
            self.keymap_holder = subprocess.Popen(["xdotool", "getdisplaygeometry", "sleep", "86400"],
                                                  stdout=subprocess.PIPE, text=True)
            self.keymap_holder.stdout.readline()
        subprocess.run(["setxkbmap", "-display", os.environ["DISPLAY"], layouts], check=True)
        return subprocess.run(["xkbcomp", os.environ["DISPLAY"], "-"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True).stdout

    def winpath(self, path):
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def path(self, name):
        return os.path.join(self.run_dir, name)

    # ---- movies ------------------------------------------------------------------------------

    def make_movie(self, name, width, height, frames, rate=(10, 1), frame_bytes=None):
        """Writes NAME.bik into the run folder; frames are quad_frame() pictures unless
        frame_bytes(index) gives the bgr24 bytes of each frame. Returns the unix path."""
        out = self.path(name)
        make = frame_bytes or (lambda i: quad_frame(width, height, i))
        cmd = [self.args.mkmovie, "-o", out, "-s", "%dx%d" % (width, height), "-r", "%d/%d" % rate, "-f", "-"]
        proc = subprocess.Popen(cmd, stdin=subprocess.PIPE)
        for i in range(frames):
            proc.stdin.write(make(i))
        proc.stdin.close()
        if proc.wait() != 0:
            raise RuntimeError("mkmovie failed for %s" % name)
        return out

    # ---- the program ---------------------------------------------------------------------------

    def start(self, movie=None, command_line=None, wait_window=True, wine_args=None):
        """Starts Lumerin.exe from the run folder. The command line is the quoted program path
        followed by the quoted movie path (as a shell writes it), or command_line as given. With
        wine_args the program is started as a user types it, `wine Lumerin.exe ARGS...` in the run
        folder, and Wine writes the command line."""
        if wine_args is not None:
            return self._start_with_wine(list(wine_args), wait_window)
        exe = self.winpath(self.path("Lumerin.exe"))
        if command_line is None:
            command_line = '"%s"' % exe
            if movie is not None:
                command_line += ' "%s"' % (self.winpath(movie) if os.path.isabs(movie) else movie)
        self.command_line = command_line
        # A session may start the program again after it ended.
        self.program_out = queue.Queue()
        self.exit_code = None
        self.program = subprocess.Popen(["wine", self.path("probe.exe"), "start", command_line],
                                        stdout=subprocess.PIPE, text=True, cwd=self.run_dir)
        threading.Thread(target=self._read_program, args=(self.program, self.program_out), daemon=True).start()
        try:
            line = self.program_out.get(timeout=60)
        except queue.Empty:
            line = "no answer from the probe within 60 s"
        if not line.startswith("pid="):
            raise RuntimeError("could not start Lumerin: %s" % line)
        self.pid = int(line[4:])
        if wait_window:
            return self.wait_window("LUMERIN", "Lumerin", 20000)
        return None

    def _start_with_wine(self, args, wait_window):
        self.command_line = " ".join(["wine", "Lumerin.exe"] + args)
        self.program_out = queue.Queue()
        self.exit_code = None
        self.pid = None
        self.program = subprocess.Popen(["wine", "Lumerin.exe"] + args, cwd=self.run_dir,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_window:
            return None
        w = self.wait_window("LUMERIN", "Lumerin", 20000)
        if w:
            self.pid = int(w["pid"])
        return w

    def _read_program(self, program, out):
        for line in program.stdout:
            line = line.strip()
            if line.startswith("exit="):
                self.exit_code = int(line[5:])
            out.put(line)
        out.put("")

    def wait_exit(self, timeout=10):
        """The program's exit code, or None when it is still running after timeout seconds."""
        try:
            self.program.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        if self.program.stdout is None:  # started with wine itself: its exit code is the program's
            return self.program.returncode
        deadline = time.monotonic() + 2
        while self.exit_code is None and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.exit_code

    def running(self):
        return self.program is not None and self.program.poll() is None

    def program_state(self):
        """What became of the program, for failure details."""
        if self.program is None:
            return "Lumerin was never started"
        if self.running():
            w = self.window(any_state=True)
            return "Lumerin still runs, %s" % ("its window %s still there (style %s)" % (w["hwnd"], w["style"])
                                               if w else "without its window")
        code = self.wait_exit(2)
        return "Lumerin ended with exit code %s" % code

    # ---- probe ---------------------------------------------------------------------------------

    def probe(self, *args):
        """Runs probe.exe; returns (exit status, key=value dict, raw text)."""
        proc = subprocess.run(["wine", self.path("probe.exe")] + [str(a) for a in args], cwd=self.run_dir,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
        text = proc.stdout.decode("cp1251", "replace")
        return proc.returncode, parse_keys(text), text

    def window(self, cls="LUMERIN", title="Lumerin", any_state=False):
        """The first top-level window of that class and title ("-" for any) as a dict, or None."""
        status, values, _ = self.probe("window", cls, title, *(["any"] if any_state else []))
        return values if status == 0 else None

    def expect_window(self, what, cls="LUMERIN", title="Lumerin", any_state=False):
        """Like window(), but a missing window is a failed check that says what was looked for
        and what became of the program."""
        w = self.window(cls, title, any_state)
        if w is None:
            self.check(False, what, "no %swindow of class %s titled %s; %s" %
                       ("" if any_state else "visible ", cls, title, self.program_state()))
        return w

    def wait_window(self, cls, title, ms):
        status, values, _ = self.probe("wait", cls, title, ms)
        return values if status == 0 else None

    def wait_gone(self, cls, title, ms):
        return self.probe("gone", cls, title, ms)[0] == 0

    def screen(self):
        return self.probe("screen")[1]

    def cursor(self):
        return self.probe("cursor")[1]

    def menu_count(self):
        """How many popup menu windows are open: 0 means none, whether or not an open one could
        be read; None when the probe gave no answer."""
        values = self.probe("menu")[1]
        return int(values["count"]) if values.get("count", "").isdigit() else None

    def wait_menu_closed(self, timeout=5):
        """Waits until no popup menu is open; True when none is."""
        return bool(self.wait_until(lambda: self.menu_count() == 0, timeout))

    def menu(self):
        """The open popup menu: {"rect": (l,t,r,b), "items": [{"id", "data", "bytes", "rect", ...}]}
        or None when no menu is open or it could not be read (menu_count() tells the two apart)."""
        status, values, _ = self.probe("menu")
        if status != 0 or "rect" not in values:
            return None
        items = []
        count = int(values["items"]) if values.get("items", "").lstrip("-").isdigit() else -1
        for i in range(count):
            p = "item%d." % i
            items.append({"id": int(values[p + "id"]), "type": int(values[p + "type"], 16),
                          "state": int(values[p + "state"], 16), "data": int(values[p + "data"]),
                          "length": int(values[p + "length"]), "bytes": bytes.fromhex(values[p + "hex"]),
                          "rect": rect(values[p + "rect"])})
        return {"rect": rect(values["rect"]), "count": count, "items": items}

    def children(self, hwnd):
        """Child windows of hwnd: dicts with child, id, class, style, visible, enabled, rect, text."""
        status, _, text = self.probe("children", hwnd)
        found = []
        for line in text.splitlines():
            if not line.startswith("child="):
                continue
            head, _, label = line.partition(" text=")
            child = dict(part.split("=", 1) for part in head.split())
            child["text"] = label
            child["id"] = int(child["id"])
            child["rect"] = rect(child["rect"])
            found.append(child)
        return found

    def windows(self):
        """Visible top-level windows, topmost first: dicts with hwnd, owner, pid, rect, class, title."""
        found = []
        for line in self.probe("windows")[2].splitlines():
            head, _, title = line.partition(" title=")
            head, _, cls = head.partition(" class=")
            if not head.startswith("hwnd="):
                continue
            w = dict(part.split("=", 1) for part in head.split())
            w["rect"], w["class"], w["title"] = rect(w["rect"]), cls, title
            found.append(w)
        return found

    def own_windows(self):
        """The visible top-level windows of the started program, found by its process id."""
        return [w for w in self.windows() if self.pid is not None and int(w["pid"]) == self.pid]

    def volume_bar(self):
        """The control panel's volume bar (a child window as children() gives it), looked up in
        the program's visible panel; None when it is not there."""
        for w in self.own_windows():
            if w["class"] == "#32770" and w["title"] == "":
                bar = next((c for c in self.children(w["hwnd"]) if c["id"] == 1001), None)
                if bar:
                    return bar
        return None

    def bar_position(self, bar):
        """The position of the volume bar (0 the loudest, 16383 silent); -1 without an answer.
        Under Wine 8 waveOutGetVolume and waveOutSetVolume of device 0 answer MMSYSERR_INVALHANDLE,
        also while a wave-out handle is open (Wine keeps a volume per open handle only), so the
        bar is the player's own reading of its volume."""
        result = self.probe("send", bar["child"], 0x400, 0, 0)[1].get("result", "-1")  # TBM_GETPOS
        return int(result) if result.lstrip("-").isdigit() else -1

    def owned_windows(self, hwnd):
        """Rectangles of the visible windows owned by hwnd (the control panel, the About box)."""
        return [w["rect"] for w in self.windows() if int(w["owner"], 16) == int(hwnd, 16)]

    def wait_foreground(self, hwnd, timeout=5):
        """Waits until hwnd is the foreground window; True when it is."""
        return bool(self.wait_until(lambda: self.probe("foreground")[1].get("hwnd") == hwnd, timeout))

    def gui(self, hwnd):
        """GUITHREADINFO of hwnd's thread: flags, active, focus, capture, menuowner."""
        status, values, _ = self.probe("gui", hwnd)
        return values if status == 0 else None

    def process(self):
        """Memory, handle and window-object counters of the started program."""
        status, values, _ = self.probe("process", self.pid)
        return {k: int(v) for k, v in values.items()} if status == 0 else None

    # ---- screen and input ----------------------------------------------------------------------

    def screenshot(self, save_as=None):
        blob = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], stdout=subprocess.PIPE, check=True).stdout
        image = Image.from_ppm(blob)
        if save_as:
            image.save_png(save_as)
        return image

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], check=True)

    def move(self, x, y):
        self.xdotool("mousemove", x, y)

    def _double_click_limits(self):
        if self._double_click_rule is None:
            values = self.screen()
            ms = int(values.get("doubleclicktime", "500") or 500)
            px = int(values.get("cxdoubleclk", "4") or 4)
            self._double_click_rule = (ms, px)
        return self._double_click_rule

    def _keep_apart(self, x, y, button):
        """Waits out the double-click time after an earlier click of the same button near the
        same spot, so that two single clicks never arrive as one double click."""
        if self.last_click is None:
            return
        last_button, lx, ly, at = self.last_click
        ms, px = self._double_click_limits()
        if last_button != button or abs(lx - x) > px or abs(ly - y) > px:
            return
        # 150 ms over the limit: the events' own time stamps may lie closer than our clock says.
        wait = at + (ms + 150) / 1000 - time.monotonic()
        if wait > 0:
            time.sleep(wait)

    def click(self, x, y, button=1, repeat=1):
        """repeat=2 is a double click; single clicks at one spot are kept apart by more than the
        double-click time."""
        self._keep_apart(x, y, button)
        self.xdotool("mousemove", x, y)
        time.sleep(0.1)
        self.xdotool("click", "--repeat", repeat, "--delay", 80, button)
        self.last_click = (button, x, y, time.monotonic())

    def double_click(self, x, y, button=1):
        self.click(x, y, button, repeat=2)

    def key(self, *names):
        """Keys as xdotool names them: space, Escape, alt+Return, alt+slash."""
        self.xdotool("key", "--delay", 60, *names)

    # ---- checks --------------------------------------------------------------------------------

    def check(self, condition, what, got=""):
        """Records one check; prints what was got either way."""
        mark = "ok  " if condition else "FAIL"
        print("%s %s%s" % (mark, what, (": got %s" % (got,)) if got != "" else ""), flush=True)
        if not condition:
            self.failures += 1
        return condition

    def wait_until(self, predicate, timeout, interval=0.1):
        """Polls predicate() until it gives a true value; returns the last value."""
        deadline = time.monotonic() + timeout
        while True:
            value = predicate()
            if value or time.monotonic() >= deadline:
                return value
            time.sleep(interval)

    def wait_frame(self, client, predicate=lambda frame: frame is not None, timeout=5):
        """Takes screenshots until predicate(frame shown in client) holds or timeout seconds
        pass; returns the last frame read (None when unreadable)."""
        last = [None]

        def look():
            last[0] = frame_shown(self.screenshot(), client)
            return predicate(last[0])
        self.wait_until(look, timeout)
        return last[0]

    def wait_still(self, client, gap=0.6, timeout=5):
        """Waits until the frame shown in client reads the same in two screenshots gap seconds
        apart; returns that frame, or None when it never stood still (or never read)."""
        deadline = time.monotonic() + timeout
        before = frame_shown(self.screenshot(), client)
        while time.monotonic() < deadline:
            time.sleep(gap)
            now = frame_shown(self.screenshot(), client)
            if now is not None and now == before:
                return now
            before = now
        return None

    def _clean_up(self):
        if self.cleaned_up:
            return
        self.cleaned_up = True
        if self.running():
            self.program.terminate()
            try:
                self.program.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.program.kill()
        # Ends what the program left running in this session's own prefix.
        subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
        if self.keymap_holder is not None:
            self.keymap_holder.terminate()
            self.keymap_holder.wait()
        if not self.args.keep:
            shutil.rmtree(self.run_dir, ignore_errors=True)

    def skip_part(self, what, reason):
        """Leaves out one part that this machine cannot run (said in the output); under CI=true
        it is a failed check."""
        if on_ci():
            self.check(False, "%s is run under CI=true" % what, reason)
        else:
            print("skipped: %s (%s)" % (what, reason))

    def finish(self):
        """Stops the program if it still runs, removes the run folder and exits with the result."""
        self._clean_up()
        print("%s: %d failed check(s), %.1f s" % (self.name, self.failures, time.monotonic() - self.started))
        sys.exit(1 if self.failures else 0)


def use_russian_locale():
    """Runs every Wine program started from here in the ru_RU.UTF-8 locale, so that their ANSI code
    page is Windows-1251 (the player's) and Cyrillic file names come through."""
    utf8_locales("ru_RU.UTF-8")
    os.environ["LC_ALL"] = "ru_RU.UTF-8"


# ---- movie pictures --------------------------------------------------------------------------------

def frame_code(index):
    """The colour (r, g, b) that names frame `index` (0..255): 16 steps in red and in green."""
    return ((index % 16) * 16 + 8, (index // 16 % 16) * 16 + 8, 200)


def frame_of_colour(rgb, tolerance=6):
    """The frame index whose code is within tolerance of rgb, or None."""
    r, g, b = rgb
    if abs(b - 200) > tolerance:
        return None
    index = (r // 16) + 16 * (g // 16)
    return index if colour_distance(rgb, frame_code(index)) <= tolerance else None


QUAD_TL = (230, 40, 40)   # red
QUAD_TR = (40, 220, 60)   # green
QUAD_BL = (40, 60, 230)   # blue


def quad_frame(width, height, index):
    """bgr24 bytes of a picture in four quadrants: red, green, blue and the frame's code colour
    in the bottom right. The left half is width // 2 columns wide, the top half height // 2 rows."""
    def bgr(rgb):
        return bytes((rgb[2], rgb[1], rgb[0]))
    left, right = width // 2, width - width // 2
    top, bottom = height // 2, height - height // 2
    top_row = bgr(QUAD_TL) * left + bgr(QUAD_TR) * right
    bottom_row = bgr(QUAD_BL) * left + bgr(frame_code(index)) * right
    return top_row * top + bottom_row * bottom


def quad_colour(fx, fy):
    """Expected colour of quad_frame at fractions (fx, fy) of the picture, without the code quadrant."""
    if fy < 0.5:
        return QUAD_TL if fx < 0.5 else QUAD_TR
    return QUAD_BL if fx < 0.5 else None


def frame_shown(image, client):
    """The frame index shown in the code quadrant of the client area, or None."""
    l, t, r, b = client
    return frame_of_colour(image.pixel(l + (r - l) * 3 // 4, t + (b - t) * 3 // 4))


def check_stretched(s, image, client, what, covered=()):
    """Session s checks that the quad_frame picture fills the client rectangle (samples inside the
    `covered` rectangles, windows in front of the picture, are not judged): sampled colours inside each quadrant and
    the positions of the colour edges along both axes."""
    for ok, label, got in stretch_findings(image, client, covered):
        s.check(ok, what + label, got)


def wait_stretched(s, client, what, covered=lambda: (), timeout=5):
    """Takes screenshots until the picture fills the client rectangle (or timeout seconds pass),
    then checks the last one as check_stretched does; covered() gives the rectangles in front."""
    last = [None]

    def look():
        last[0] = (s.screenshot(), tuple(covered()))
        return all(ok for ok, _, _ in stretch_findings(last[0][0], client, last[0][1]))
    s.wait_until(look, timeout, interval=0.2)
    check_stretched(s, last[0][0], client, what, last[0][1])


def stretch_findings(image, client, covered=()):
    """The checks of check_stretched as (passed, label, detail) triples."""
    findings = []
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
    wrong = [w for w in wrong if not any(cl <= w[1] < cr and ct <= w[2] < cb for cl, ct, cr, cb in covered)]
    findings.append((not wrong, ": quadrant colours over the whole client area", wrong[:4]))
    # The red/green edge on the top half and the red/blue edge on the left half sit at the
    # middle of the client area; one pixel either side for the blending of the stretch.
    row = t + ch // 4
    edge_x = next((px for px in range(l, r) if image.pixel(px, row)[1] > 130), None)
    col = l + cw // 4
    edge_y = next((py for py in range(t, b) if image.pixel(col, py)[2] > 130), None)
    findings.append((edge_x is not None and abs(edge_x - (l + cw / 2)) <= 1.5 and
                     edge_y is not None and abs(edge_y - (t + ch / 2)) <= 1.5,
                     ": quadrant edges at the middle of the client area",
                     "x %s (middle %.1f), y %s (middle %.1f)" % (edge_x, l + cw / 2, edge_y, t + ch / 2)))
    # Nothing of the picture outside the client area, e.g. the caption keeps its own colours.
    if t > 0:
        outside = image.pixel(l + cw // 4, t - 2)
        findings.append((colour_distance(outside, quad_colour(0.25, 0.25)) > 40, ": picture stays inside",
                         outside))
    return findings


# ---- a movie at its own size -------------------------------------------------------------------------

def pattern_colour(x, y):
    """The colour (r, g, b) of pattern_frame's pixel at column x, row y outside the code quadrant:
    every pixel of a picture up to 2048x2048 has its own."""
    return (x & 255, y & 255, 64 + ((x >> 8) & 7) * 8 + ((y >> 8) & 7))


@functools.lru_cache(maxsize=8)
def _pattern_base(width, height, order):
    """The rows of pattern_frame without the code quadrant, as packed bytes in the channel order
    given ((0, 1, 2) RGB, (2, 1, 0) BGR): whole rows above the middle, left halves below."""
    left, top = width // 2, height // 2
    return tuple(b"".join(bytes(pattern_colour(x, y)[c] for c in order) for x in range(width if y < top else left))
                 for y in range(height))


def _pattern(width, height, index, order):
    code = bytes(frame_code(index)[c] for c in order) * (width - width // 2)
    top = height // 2
    return [row if y < top else row + code for y, row in enumerate(_pattern_base(width, height, order))]


def pattern_rows(width, height, index):
    """pattern_frame as rows of packed RGB bytes, top row first."""
    return _pattern(width, height, index, (0, 1, 2))


def pattern_frame(width, height, index):
    """bgr24 bytes of a picture whose every pixel names its own place (pattern_colour), except the
    bottom-right quadrant in the colour frame_code(index) that names the frame, as in quad_frame;
    so frame_shown reads it, and a screenshot shows whether each pixel is shown once, in place."""
    return b"".join(_pattern(width, height, index, (2, 1, 0)))


def quad_rows(width, height, index):
    """quad_frame as rows of packed RGB bytes, top row first."""
    left, top = width // 2, height // 2
    upper = bytes(QUAD_TL) * left + bytes(QUAD_TR) * (width - left)
    lower = bytes(QUAD_BL) * left + bytes(frame_code(index)) * (width - left)
    return [upper] * top + [lower] * (height - top)


def one_to_one_findings(image, client, width, height, rows=None):
    """(passed, detail): whether the client rectangle is exactly width x height and shows the
    movie's frame that it names pixel for pixel; rows(width, height, frame) gives the source frame
    as RGB rows (pattern_rows unless given)."""
    rows = rows or pattern_rows
    l, t, r, b = client
    if (r - l, b - t) != (width, height):
        return False, "client area %dx%d, the movie %dx%d" % (r - l, b - t, width, height)
    frame = frame_shown(image, client)
    if frame is None:
        return False, "no frame code in the bottom-right quadrant"
    wrong, first = 0, []
    for y, want in enumerate(rows(width, height, frame)):
        start = ((t + y) * image.width + l) * 3
        got = image.data[start:start + width * 3]
        if got == want:
            continue
        for x in range(width):
            if got[x * 3:x * 3 + 3] != want[x * 3:x * 3 + 3]:
                wrong += 1
                if len(first) < 3:
                    first.append("(%d,%d) shows %s, source %s" % (x, y, tuple(got[x * 3:x * 3 + 3]),
                                                                 tuple(want[x * 3:x * 3 + 3])))
    if wrong:
        return False, "frame %d: %d of %d pixels differ, first %s" % (frame, wrong, width * height,
                                                                     "; ".join(first))
    return True, "frame %d, %dx%d pixels as in the source" % (frame, width, height)


def wait_one_to_one(s, client, width, height, what, rows=None, timeout=5):
    """Takes screenshots until the client area shows the movie pixel for pixel (or timeout seconds
    pass) and records the check with what the last screenshot showed; rows as in
    one_to_one_findings."""
    last = [None]

    def look():
        last[0] = one_to_one_findings(s.screenshot(), client, width, height, rows)
        return last[0][0]
    s.wait_until(look, timeout, interval=0.2)
    return s.check(last[0][0], what + ": every pixel of the movie shown once, at 1:1", last[0][1])


def movie_fit_problem(window, screen_w, screen_h, width, height):
    """None when the window (a dict from Session.window) has a client area of width x height inside
    a frame and is centred on the screen (halves truncated, never left of or above it); otherwise
    what differs."""
    outer, client = rect(window["rect"]), rect(window["client"])
    cw, ch = client[2] - client[0], client[3] - client[1]
    ow, oh = outer[2] - outer[0], outer[3] - outer[1]
    x, y = max(0, int(screen_w * 0.5 - ow * 0.5)), max(0, int(screen_h * 0.5 - oh * 0.5))
    if (cw, ch) != (width, height):
        return "client area %dx%d (window %s), the movie %dx%d" % (cw, ch, window["rect"], width, height)
    if (outer[0], outer[1]) != (x, y):
        return "window at %d,%d, centred is %d,%d (window %s)" % (outer[0], outer[1], x, y, window["rect"])
    if not (outer[0] < client[0] and outer[1] < client[1] and client[2] < outer[2] and client[3] < outer[3]):
        return "no frame around the client area: window %s, client %s" % (window["rect"], window["client"])
    return None
