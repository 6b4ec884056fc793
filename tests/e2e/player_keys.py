"""The keys players answer, read from a movie whose every frame shows its number: Right and Left
seek 5 s (the time shows over the picture for a moment), Home goes to the first frame, "." and
"," step one frame and pause, I shows the movie's facts over the picture (six lines, the sound's
format the last); Up and Down move the volume by a sixteenth and M mutes and brings it back, with
the panel's volume bar following; F switches to whole screen and back; Page Down and Page Up open
the next and previous .bik of the folder in Explorer's order (m1, m2, m5, m10) and stop at the
ends; m5.bik, no movie, is told in a message box and the next key goes on past it."""

import os

from lumerin_e2e import Session, frame_shown, rect

WHOLE_STYLE = 0x96000000
TBM_GETPOS = 0x400
VOLUME_BAR = 1001

s = Session("player_keys")
W, H = 160, 120
movie = s.make_movie("frames.bik", W, H, frames=250, rate=(10, 1))
main = s.start(movie)
if not s.check(main is not None, "Lumerin's window appears", s.program_state()):
    s.finish()
client = rect(main["client"])
centre = ((client[0] + client[2]) // 2, (client[1] + client[3]) // 2)
s.move(*centre)


def active():
    return s.check(s.wait_foreground(main["hwnd"]), "the window is active", s.probe("foreground")[1])


def overlay_seen(row):
    """A black band at the client's top left corner and at the given row below it, with light text
    pixels on it."""
    image = s.screenshot()
    l, t = client[0], client[1]
    light = any(min(image.pixel(l + x, t + y)) > 150 for x in range(12, 80) for y in range(10, 24))
    return image.pixel(l + 8, t + 8) == (0, 0, 0) and image.pixel(l + 8, t + row) == (0, 0, 0) and light


def band_rows():
    """(first, last) row of the black band down the client's column 8, or None."""
    image = s.screenshot()
    rows = [y for y in range(client[3] - client[1]) if image.pixel(client[0] + 8, client[1] + y) == (0, 0, 0)]
    return (rows[0], rows[-1]) if rows else None


def corner():
    image = s.screenshot()
    return [image.pixel(client[0] + 8, client[1] + y) for y in (8, 40)]


def corner_clear():
    """The picture's red quadrant at the top left corner again."""
    return all(abs(p[0] - 230) <= 6 and p[1] < 60 for p in corner())


def press(key, want, what):
    """Sends the key with the movie paused and waits for the frame shown to become want."""
    active()
    s.key(key)
    got = s.wait_frame(client, lambda f: f == want, timeout=5)
    s.check(got == want, "%s: frame %s shown" % (what, want), "frame %s" % got)
    return got


if active():
    s.wait_frame(client, lambda f: f is not None and f >= 5, timeout=10)
    s.key("space")
    start = s.wait_still(client)
    if s.check(start is not None and start < 150, "Space pauses early in the movie", start):
        press("Right", start + 50, "Right: 5 s forward (50 frames at 10 per second)")
        press("Left", start, "Left: 5 s back")
        press("period", start + 1, "\".\": one frame forward")
        press("comma", start, "\",\": one frame back")
        press("Home", 0, "Home: the first frame")
        press("comma", 0, "\",\" on the first frame: still the first")
        press("Left", 0, "Left near the start: the first frame")
        # The time over the picture after a seek: a black band with light text in the top left
        # corner (over the red quadrant), gone again after its second and a half.
        active()
        s.key("Right")
        band = s.wait_until(lambda: overlay_seen(8), 3)
        s.check(band, "after a seek: the time over the picture on a dark band", corner())
        time_band = band_rows()
        s.check(s.wait_until(lambda: corner_clear(), 5), "the time goes again", corner())
        # I: the facts, several lines, shown longer than the time.
        active()
        s.key("i")
        s.check(s.wait_until(lambda: overlay_seen(40), 3), "I: the movie's facts over the picture, in lines",
                corner())
        # Six lines (name, size, rate, frame, time, sound) where the time has one: the band grows
        # by five of the time's lines (4 pixels of margin above and below each text).
        facts_band = band_rows()
        if s.check(time_band is not None and facts_band is not None and time_band[0] == facts_band[0],
                   "the time's band and the facts' band start at the same row", (time_band, facts_band)):
            line = time_band[1] - time_band[0] + 1 - 8
            s.check(facts_band[1] - facts_band[0] + 1 - 8 == 6 * line,
                    "I: six lines of %d rows, the sound's format last" % line, facts_band)
        s.check(s.wait_until(lambda: corner_clear(), 8), "the facts go again", corner())
        press("Left", 0, "Left after the facts: the first frame again")
        # Still paused after the keys: the picture stands.
        s.check(s.wait_still(client, gap=1.0) == 0, "the movie stays paused after the keys", frame_shown(s.screenshot(), client))
        s.key("space")
        s.check(s.wait_frame(client, lambda f: f is not None and f > 2, timeout=5) is not None,
                "Space plays on from there", frame_shown(s.screenshot(), client))
        # "." while playing pauses on the next frame.
        s.key("period")
        stepped = s.wait_still(client)
        s.check(stepped is not None, "\".\" while playing pauses", stepped)

# The volume through the panel's bar (0 is the loudest, 16383 silent): under Wine 8
# waveOutGetVolume and waveOutSetVolume of device 0 answer MMSYSERR_INVALHANDLE, also while a
# wave-out handle is open (Wine keeps a volume per open handle only), so the player's own reading
# is the bar.
bar = None
for w in s.own_windows():
    if w["class"] == "#32770" and w["title"] == "":
        bar = next((c for c in s.children(w["hwnd"]) if c["id"] == VOLUME_BAR), None) or bar


def bar_position():
    return int(s.probe("send", bar["child"], TBM_GETPOS, 0, 0)[1].get("result", "-1"))


def level(sixteenths):
    return 16383 - ((sixteenths * 0xFFFF // 16) >> 2)


if s.check(bar is not None, "the panel's volume bar is there", s.own_windows()):
    for key, want, what in (("Up", level(16), "Up at the loudest: stays"),
                            ("Down", level(15), "Down: a sixteenth softer"),
                            ("Down", level(14), "Down again"),
                            ("m", level(0), "M: silent"),
                            ("m", level(14), "M again: the volume before"),
                            ("Up", level(15), "Up: a sixteenth louder")):
        active()
        s.key(key)
        got = s.wait_until(lambda: bar_position() == want or None, 5)
        s.check(got, what + ": the bar at %d" % want, bar_position())


def style_is(style):
    w = s.window(any_state=True)
    return w if w and int(w["style"], 16) == style else None


if active():
    s.key("f")
    s.check(s.wait_until(lambda: style_is(WHOLE_STYLE), 5) is not None, "F: whole screen", s.window(any_state=True))
    s.key("f")
    back = s.wait_until(lambda: (lambda w: w if w and rect(w["client"]) == client else None)(s.window()), 5)
    s.check(back is not None, "F again: the window as before", s.window(any_state=True))
    s.key("Escape")
s.check(s.wait_exit(30) == 0, "Esc ends the program", s.program_state())

# Next and previous over a folder: each movie has a size of its own, the window tells which.
sizes = {"m1.bik": (120, 90), "m2.bik": (136, 102), "m10.bik": (152, 114)}
# A folder of their own: frames.bik above would sort before m1.bik.
os.makedirs(s.path("folder"))
for name, (w, h) in sizes.items():
    s.make_movie(os.path.join("folder", name), w, h, frames=50)
# Between m2 and m10 a file that is no movie: Page Down tells of it and goes on past it.
with open(s.path(os.path.join("folder", "m5.bik")), "w") as f:
    f.write("not a movie\n")


def message_box():
    """(window, text, OK button) of the program's message box, or None."""
    for w in s.own_windows():
        if w["class"] != "#32770" or w["title"] != "":
            continue
        children = s.children(w["hwnd"])
        text = next((c["text"] for c in children if c["id"] in (65535, -1) and c["class"].lower() == "static"), None)
        ok = next((c for c in children if c["id"] == 1 and c["class"].lower() == "button"), None)
        if text is not None and ok is not None:
            return w, text, ok
    return None


main = s.start(s.path(os.path.join("folder", "m2.bik")))


def showing(name):
    w = s.window()
    size = w and (lambda c: (c[2] - c[0], c[3] - c[1]))(rect(w["client"]))
    return w if size == sizes[name] else None


NOT_A_MOVIE = "Файл не открывается как bik видео (он повреждён или другого формата):\\n"


def step(key, name, what):
    """Sends the key and waits for the window to show that movie's size; name None: for the
    message box on m5.bik, which OK then closes."""
    global main
    main = s.window() or main
    s.move(*(lambda c: ((c[0] + c[2]) // 2, (c[1] + c[3]) // 2))(rect(main["client"])))
    active()
    s.key(key)
    if name is None:
        box = s.wait_until(message_box, 10)
        want = NOT_A_MOVIE + s.winpath(s.path(os.path.join("folder", "m5.bik")))
        if s.check(box is not None and box[1] == want, what, box and box[1]):
            l, t, r, b = box[2]["rect"]
            s.click((l + r) // 2, (t + b) // 2)
            s.check(s.wait_until(lambda: message_box() is None, 5), what + ": OK closes the box", message_box())
        return
    if "stays" in what:
        # A key that does nothing: for a second and a half the window shows no other movie and
        # no message box.
        changed = s.wait_until(lambda: showing(name) is None or message_box() is not None, 1.5)
        s.check(not changed, what, (s.window(), message_box()))
        return
    w = s.wait_until(lambda: showing(name), 5)
    s.check(w is not None, what, s.window())


if s.check(main is not None and showing("m2.bik") is not None, "m2.bik opens", s.window()):
    for key, name, what in (("Next", None, "Page Down onto m5.bik, no movie: a message box names it"),
                            ("Next", "m10.bik", "Page Down: m10 after m5, as Explorer sorts"),
                            ("Next", "m10.bik", "Page Down on the last: stays"),
                            ("Prior", None, "Page Up onto m5.bik: the message box again"),
                            ("Prior", "m2.bik", "Page Up: m2, before m5"),
                            ("Prior", "m1.bik", "Page Up: m1"),
                            ("Prior", "m1.bik", "Page Up on the first: stays")):
        step(key, name, what)
    if active():
        s.key("Escape")
    s.check(s.wait_exit(30) == 0, "Esc ends the program", s.program_state())
s.finish()
