"""The keys players answer, read from a movie whose every frame shows its number: Right and Left
seek 5 s (the time shows over the picture for a moment), Home goes to the first frame, "." and
"," step one frame and pause, I shows the movie's facts over the picture (six lines, the sound's
format the last); Up and Down move the volume by a sixteenth and M mutes and brings it back, with
the panel's volume bar following; F switches to whole screen and back; Page Down and Page Up open
the next and previous .bik of the folder in Explorer's order (m1, m2, m5, m10) and stop at the
ends; m5.bik, no movie, is told in a message box and the next key goes on past it.

Each key is judged against what was on screen just before it (the frame, the bar, the window, the
movie), and each key that should change it starts from a state other than its result, so that a key
that does nothing never passes. The keys that must do nothing at an end are pressed there and
watched for a second and a half."""

import os

from lumerin_e2e import Session, frame_shown, rect

WHOLE_STYLE = 0x96000000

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


def press(key, move, what):
    """Sends the key with the movie paused and waits for the frame move(before) to show, the
    frame on screen before the key being another; move a number: the key, pressed on that frame,
    must leave it shown for a second and a half."""
    before = frame_shown(s.screenshot(), client)
    want = move if isinstance(move, int) else None if before is None else move(before)
    active()
    s.key(key)
    if isinstance(move, int):
        got = s.wait_frame(client, lambda f: f != want, timeout=1.5)
        s.check(before == want and got == want, "%s: frame %s stays" % (what, want), "frame %s, then %s" % (before, got))
    else:
        got = s.wait_frame(client, lambda f: f == want, timeout=5)
        s.check(before is not None and want != before and got == want,
                "%s: frame %s after %s" % (what, want, before), "frame %s" % got)
    return got


if active():
    s.wait_frame(client, lambda f: f is not None and f >= 5, timeout=10)
    s.key("space")
    start = s.wait_still(client)
    if s.check(start is not None and start < 150, "Space pauses early in the movie", start):
        for key, move, what in (("Right", lambda f: f + 50, "Right: 5 s forward (50 frames at 10 per second)"),
                                ("Left", lambda f: f - 50, "Left: 5 s back"),
                                ("period", lambda f: f + 1, "\".\": one frame forward"),
                                ("comma", lambda f: f - 1, "\",\": one frame back"),
                                ("Home", lambda f: 0, "Home: the first frame"),
                                ("period", lambda f: f + 1, "\".\" on the first frame: the second"),
                                ("Left", lambda f: max(f - 50, 0), "Left less than 5 s in: the first frame"),
                                ("comma", 0, "\",\" on the first frame")):
            press(key, move, what)
        # The time over the picture after a seek: a black band with light text in the top left
        # corner (over the red quadrant), gone again after its second and a half. The steps'
        # time goes first, so that the band seen is the seek's.
        s.check(s.wait_until(lambda: corner_clear(), 5), "before the seek, nothing over the picture", corner())
        press("Right", lambda f: f + 50, "Right from the first frame")
        band = s.wait_until(lambda: overlay_seen(8), 3)
        s.check(band, "after a seek: the time over the picture on a dark band", corner())
        time_band = band_rows()
        s.check(s.wait_until(lambda: corner_clear(), 5), "the time goes again", corner())
        # I: the facts, several lines, shown longer than the time, where nothing was shown before.
        s.check(not overlay_seen(40), "before I, no lines over the picture", corner())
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
        paused = press("Left", lambda f: max(f - 50, 0), "Left after the facts")
        # Still paused after the keys: the picture stands.
        s.check(s.wait_still(client, gap=1.0) == paused, "the movie stays paused after the keys on frame %s" % paused,
                frame_shown(s.screenshot(), client))
        s.key("space")
        played = s.wait_frame(client, lambda f: None not in (f, paused) and f > paused + 2, timeout=5)
        s.check(None not in (played, paused) and played > paused + 2, "Space plays on from frame %s" % paused, played)
        # "." while playing pauses on a frame after the one shown before the key (the screenshot
        # and the key are up to two seconds apart on a loaded machine).
        playing = frame_shown(s.screenshot(), client)
        s.key("period")
        stepped = s.wait_still(client)
        s.check(playing is not None and stepped is not None and playing < stepped <= playing + 20,
                "\".\" while playing pauses after frame %s" % playing, stepped)

# The volume through the panel's bar (Session.bar_position says why).
bar = s.volume_bar()


def bar_position():
    return s.bar_position(bar)


def level(sixteenths):
    return 16383 - ((sixteenths * 0xFFFF // 16) >> 2)


def sixteenths(position):
    return next((n for n in range(17) if level(n) == position), None)


if s.check(bar is not None, "the panel's volume bar is there", s.own_windows()):
    # Each row's volume in sixteenths from the one before the key (and those before the rows
    # before); a number: the key, pressed at that volume, must leave the bar where it is.
    seen = []
    for key, move, what in (("Down", lambda n, seen: n - 1, "Down: a sixteenth softer"),
                            ("Down", lambda n, seen: n - 1, "Down again"),
                            ("m", lambda n, seen: 0, "M: silent"),
                            ("m", lambda n, seen: seen[-2], "M again: the volume before"),
                            ("Up", lambda n, seen: n + 1, "Up: a sixteenth louder"),
                            ("Up", lambda n, seen: n + 1, "Up again: the loudest"),
                            ("Up", 16, "Up at the loudest")):
        before = sixteenths(bar_position())
        seen.append(before)
        active()
        s.key(key)
        if isinstance(move, int):
            changed = s.wait_until(lambda: bar_position() != level(move), 1.5)
            s.check(before == move and not changed, "%s: the bar stays at %d" % (what, level(move)),
                    "%s sixteenths, then the bar at %d" % (before, bar_position()))
            continue
        want = None if before is None else move(before, seen)
        got = s.wait_until(lambda: want is not None and bar_position() == level(want), 5)
        s.check(want not in (None, before) and got, "%s: the bar at %s sixteenths after %s" % (what, want, before),
                bar_position())


def style_is(style):
    w = s.window(any_state=True)
    return w if w and int(w["style"], 16) == style else None


if active():
    # Each F judged from the state the one before left: a window, then whole screen.
    s.check(style_is(WHOLE_STYLE) is None, "before F, a window", s.window(any_state=True))
    s.key("f")
    if s.check(s.wait_until(lambda: style_is(WHOLE_STYLE), 5) is not None, "F: whole screen",
               s.window(any_state=True)):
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


def shown():
    """The movie whose size the window has, or None."""
    return next((name for name in sizes if showing(name)), None)


def step(key, before, after, what):
    """Checks that the window shows before and no message box, sends the key and waits for the
    window to show after; after None: for the message box on m5.bik, which OK then closes; after
    the same as before: for a second and a half the window shows no other movie and no box."""
    global main
    main = s.window() or main
    s.move(*(lambda c: ((c[0] + c[2]) // 2, (c[1] + c[3]) // 2))(rect(main["client"])))
    if not s.check(shown() == before and message_box() is None, what + ": %s shown before the key" % before,
                   (s.window(), message_box())):
        return
    active()
    s.key(key)
    if after is None:
        box = s.wait_until(message_box, 10)
        want = NOT_A_MOVIE + s.winpath(s.path(os.path.join("folder", "m5.bik")))
        if s.check(box is not None and box[1] == want, what, box and box[1]):
            l, t, r, b = box[2]["rect"]
            s.click((l + r) // 2, (t + b) // 2)
            s.check(s.wait_until(lambda: message_box() is None, 5), what + ": OK closes the box", message_box())
        return
    if after == before:
        changed = s.wait_until(lambda: showing(after) is None or message_box() is not None, 1.5)
        s.check(not changed, what, (s.window(), message_box()))
        return
    w = s.wait_until(lambda: showing(after), 5)
    s.check(w is not None, what, s.window())


if s.check(main is not None and showing("m2.bik") is not None, "m2.bik opens", s.window()):
    # The movie shown before each key and after it; after a message box the movie before it stays.
    for key, before, after, what in (
            ("Next", "m2.bik", None, "Page Down onto m5.bik, no movie: a message box names it"),
            ("Next", "m2.bik", "m10.bik", "Page Down: m10 after m5, as Explorer sorts"),
            ("Next", "m10.bik", "m10.bik", "Page Down on the last: stays"),
            ("Prior", "m10.bik", None, "Page Up onto m5.bik: the message box again"),
            ("Prior", "m10.bik", "m2.bik", "Page Up: m2, before m5"),
            ("Prior", "m2.bik", "m1.bik", "Page Up: m1"),
            ("Prior", "m1.bik", "m1.bik", "Page Up on the first: stays")):
        step(key, before, after, what)
    if active():
        s.key("Escape")
    s.check(s.wait_exit(30) == 0, "Esc ends the program", s.program_state())
s.finish()
