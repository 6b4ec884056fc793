"""The letter and punctuation keys with the Russian layout active: the keys of "," "." F I S M type
б ю а ш ы ь there, and still step a frame back and forward, switch to whole screen and back, show
the movie's facts, save the frame and mute, as with the US layout.

The display has the layouts a Russian user's desktop has, "us,ru", and every key is sent as its
Cyrillic letter, so xdotool presses the same physical key with the Russian group locked. Checked
under Wine 8: Wine takes the keys' virtual-key codes from the keymap's Latin group, so these keys
arrive as VK_OEM_COMMA, VK_OEM_PERIOD, 'F', 'I', 'S', 'M' with the Cyrillic letters as their
characters, and with the ru_RU locale GetKeyboardLayout gives 0x04190419. (With a keymap of the
Russian group alone, "ru", Wine 8 finds no Latin letters and gives these keys codes of no key, such
as 0x82 for б: no Windows program gets its letter keys there.)"""

import glob
import os
import re
import subprocess

from lumerin_e2e import Session, frame_shown, quad_frame, rect, use_russian_locale

WHOLE_STYLE = 0x96000000
# The physical keys (xkb names), the letter each types in the US group and the Russian one.
KEYS = {"comma": ("AB08", "comma", "Cyrillic_be"), "period": ("AB09", "period", "Cyrillic_yu"),
        "f": ("AC04", "f", "Cyrillic_a"), "i": ("AD08", "i", "Cyrillic_sha"),
        "s": ("AC02", "s", "Cyrillic_yeru"), "m": ("AB07", "m", "Cyrillic_softsign")}

use_russian_locale()
s = Session("player_keys_russian")
keymap = s.keyboard_layout("us,ru")
for name, (place, latin, cyrillic) in KEYS.items():
    block = re.search(r"key <%s> \{(.*?)\};" % place, keymap, re.S)
    groups = re.findall(r"symbols\[Group(\d)\]\s*=\s*\[\s*(\w+)", block.group(1)) if block else []
    s.check(groups == [("1", latin), ("2", cyrillic)],
            "the key of %s types %s in the first group and %s in the second" % (name, latin, cyrillic), groups)

# Wine links the prefix's Pictures to the home folder: a folder of the prefix's own here, so that
# the S key writes nothing outside the prefix.
for pictures in glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "*", "Pictures")):
    if os.path.islink(pictures):
        os.unlink(pictures)
        os.mkdir(pictures)

W, H = 160, 120
movie = s.make_movie("frames.bik", W, H, frames=250, rate=(10, 1))
main = s.start(movie)
if not s.check(main is not None, "Lumerin's window appears", s.program_state()):
    s.finish()
client = rect(main["client"])
s.move((client[0] + client[2]) // 2, (client[1] + client[3]) // 2)


def active():
    return s.check(s.wait_foreground(main["hwnd"]), "the window is active", s.probe("foreground")[1])


def russian(name):
    """Sends the key that types name's letter with the US layout, as the Russian layout has it."""
    active()
    s.key(KEYS[name][2])


def saved():
    return sorted(glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "*", "Pictures", "Lumerin",
                                         "frames_*.png")))


def decoded(path):
    """The PNG's pixels as RGB bytes, read by ffmpeg, or None while it is not whole."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    return raw if len(raw) == W * H * 3 else None


def overlay_shown():
    """The facts' black band down the top left corner, past the red quadrant's first rows."""
    image = s.screenshot()
    return all(image.pixel(client[0] + 8, client[1] + y) == (0, 0, 0) for y in (8, 40))


def corner_clear():
    return all(abs(p[0] - 230) <= 6 and p[1] < 60 for p in
               (s.screenshot().pixel(client[0] + 8, client[1] + y) for y in (8, 40)))


start = None
if active():
    s.wait_frame(client, lambda f: f is not None and f >= 5, timeout=10)
    s.key("space")
    start = s.wait_still(client)
    s.check(start is not None and start < 150, "Space pauses early in the movie", start)

if start is not None:
    # Each key moves the picture one frame away from the one it was on.
    for name, direction, what in (("comma", -1, "б, the key of \",\": one frame back"),
                                  ("period", 1, "ю, the key of \".\": one frame forward")):
        shown = frame_shown(s.screenshot(), client)
        want = None if shown is None else shown + direction
        russian(name)
        got = s.wait_frame(client, lambda f: f == want, timeout=5)
        s.check(got == want, "%s: frame %s shown" % (what, want), "frame %s" % got)

    # The time shown after the steps goes first: only the facts' band reaches row 40.
    s.wait_until(corner_clear, 5)
    russian("i")
    s.check(s.wait_until(overlay_shown, 3), "ш, the key of I: the movie's facts over the picture",
            s.screenshot().pixel(client[0] + 8, client[1] + 40))
    s.check(s.wait_until(corner_clear, 8), "the facts go again", s.screenshot().pixel(client[0] + 8, client[1] + 8))

    frame = frame_shown(s.screenshot(), client)
    russian("s")
    files = s.wait_until(saved, 5)
    want = "frames_%04d.png" % (frame or 0)
    if s.check(frame is not None and files and [os.path.basename(f) for f in files] == [want],
               "ы, the key of S: the frame on screen saved as %s" % want, files):
        picture = quad_frame(W, H, frame)
        rgb = b"".join(picture[i:i + 3][::-1] for i in range(0, len(picture), 3))
        s.check(s.wait_until(lambda: decoded(files[0]), 5) == rgb, "the saved PNG is the frame, pixel for pixel",
                files[0])

# The volume through the panel's bar (Session.bar_position says why).
bar = s.volume_bar()


def bar_position():
    return s.bar_position(bar)


if s.check(bar is not None, "the panel's volume bar is there", s.own_windows()):
    before = bar_position()
    s.check(before != 16383, "the sound is on before M", before)
    # The second press is judged only after the first muted: else the bar never moved.
    for want, what in ((16383, "ь, the key of M: silent"), (before, "ь again: the volume before")):
        russian("m")
        got = s.wait_until(lambda: bar_position() == want or None, 5)
        if not s.check(got, what + ": the bar at %d" % want, bar_position()):
            break


def style_is(style):
    w = s.window(any_state=True)
    return w if w and int(w["style"], 16) == style else None


if active():
    russian("f")
    if s.check(s.wait_until(lambda: style_is(WHOLE_STYLE), 5) is not None, "а, the key of F: whole screen",
               s.window(any_state=True)):
        russian("f")
        back = s.wait_until(lambda: (lambda w: w if w and rect(w["client"]) == client else None)(s.window()), 5)
        s.check(back is not None, "а again: the window as before", s.window(any_state=True))
    s.key("Escape")
s.check(s.wait_exit(10) == 0, "Esc ends the program", s.program_state())
s.finish()
