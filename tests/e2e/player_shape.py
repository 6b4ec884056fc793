"""The movie keeps its own shape: in the window sized to it the picture is shown 1:1; in whole
screen and in a maximised window (a client area of another shape) it is drawn at the largest
size of its shape, centred, and the rest of the client area is black. A wide movie gets bars
above and below, a tall one left and right."""

from lumerin_e2e import Session, quad_rows, rect, stretch_findings, wait_one_to_one

WHOLE_STYLE = 0x96000000
WM_SYSCOMMAND, SC_MAXIMIZE = 0x112, 0xF030

s = Session("player_shape")
screen = s.screen()
sw, sh = int(screen["cxscreen"]), int(screen["cyscreen"])


def fit(client, w, h):
    """The largest w x h shaped rectangle in the client rectangle, centred (truncated)."""
    l, t, r, b = client
    cw, ch = r - l, b - t
    if cw * h > ch * w:
        pw = ch * w // h
        return (l + (cw - pw) // 2, t, l + (cw - pw) // 2 + pw, b)
    ph = cw * h // w
    return (l, t + (ch - ph) // 2, r, t + (ch - ph) // 2 + ph)


def bar_problems(image, client, picture, covered):
    """Sampled pixels of the client area outside the picture (a pixel's margin left out for the
    blend of the picture's edge) that are not black and not under a window in front."""
    l, t, r, b = client
    pl, pt, pr, pb = picture
    wrong = []
    for y in range(t, b, 5):
        for x in range(l, r, 5):
            if pl - 1 <= x <= pr and pt - 1 <= y <= pb:
                continue
            if any(cl <= x < cr and ct <= y < cb for cl, ct, cr, cb in covered):
                continue
            if image.pixel(x, y) != (0, 0, 0):
                wrong.append((x, y, image.pixel(x, y)))
    return wrong


def check_shape(client, w, h, what):
    """Screenshots until the picture fills its own-shape rectangle and the bars are black, then
    records the checks of the last look."""
    picture = fit(client, w, h)
    last = [None]

    def look():
        image, covered = s.screenshot(), [o for o in s.owned_windows(main["hwnd"])]
        last[0] = (stretch_findings(image, picture, covered), bar_problems(image, client, picture, covered))
        return all(ok for ok, _, _ in last[0][0]) and not last[0][1]
    s.wait_until(look, 6, interval=0.3)
    findings, bars = last[0]
    for ok, label, got in findings:
        s.check(ok, "%s: the picture in %s%s" % (what, picture, label), got)
    s.check(not bars, what + ": the rest of the client area is black", bars[:4])


def style_is(style):
    w = s.window(any_state=True)
    return w if w and int(w["style"], 16) == style else None


for name, w, h in (("wide.bik", 512, 128), ("tall.bik", 200, 300)):
    movie = s.make_movie(name, w, h, frames=300, rate=(10, 1))
    main = s.start(movie)
    if not s.check(main is not None, name + ": the window appears", s.program_state()):
        continue
    client = rect(main["client"])
    centre = ((client[0] + client[2]) // 2, (client[1] + client[3]) // 2)
    s.move(*centre)
    wait_one_to_one(s, client, w, h, name + " in the window sized to it", rows=quad_rows)
    s.double_click(*centre)
    if s.check(s.wait_until(lambda: style_is(WHOLE_STYLE), 5) is not None, name + ": whole screen",
               s.window(any_state=True)):
        check_shape((0, 0, sw, sh), w, h, name + " in whole screen")
        s.double_click(*centre)
        back = s.wait_until(lambda: (lambda v: v if v and rect(v["client"]) == client else None)(s.window()), 5)
        s.check(back is not None, name + ": the window as before", s.window(any_state=True))
    if w > h:
        # Resized: maximised, the client area is wider than the movie's shape lets it be. Sent,
        # not posted: the probe returns once the window has handled it.
        s.probe("send", main["hwnd"], WM_SYSCOMMAND, SC_MAXIMIZE, 0)
        zoomed = s.wait_until(lambda: (lambda z: z if z and z["zoomed"] == "1" else None)(s.window()), 5)
        if s.check(zoomed is not None, name + ": the window is maximised", s.window()):
            check_shape(rect(zoomed["client"]), w, h, name + " maximised")
    # Esc as a character message straight to the window: the next movie needs this program ended.
    main = s.expect_window(name + ": the window before Esc")
    posted = s.probe("post", main["hwnd"], 0x102, 27, 0)[0] if main else None  # WM_CHAR Esc
    s.check(s.wait_exit(30) == 0, name + ": Esc ends it with exit code 0",
            "%s (the probe's post ended with %s)" % (s.program_state(), posted))
s.finish()
