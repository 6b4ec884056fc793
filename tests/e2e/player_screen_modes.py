"""Whole screen and back, by double click and by Alt+Enter: the window's style and rectangle both
ways, the picture stretched over the whole screen, the caption and frame drawn again on the way
back, the menu's screen-mode item in its two forms, and "Оригинальный размер" leaving whole screen
for the centred window whose client area shows the movie at its own size, pixel for pixel."""


from lumerin_e2e import Session, movie_fit_problem, quad_rows, rect, wait_one_to_one, wait_stretched

# The styles as the probe reads them, WS_VISIBLE (0x10000000) included.
NORMAL_STYLE = 0x16CF0000  # 0x06CF0000: overlapped window, clip children and siblings; shown
WHOLE_STYLE = 0x96000000   # 0x86000000: popup, clip children and siblings; shown
GUI_INMENUMODE = 0x4
MENU_MODE_WAIT = 2.0  # seconds for Wine's menu mode to show after the Alt release
# Where the right clicks go in whole screen: top left, away from the control panel at the bottom.
WHOLE_SCREEN_SPOT = (40, 40)

s = Session("player_screen_modes")
W, H = 400, 300
movie = s.make_movie("quads.bik", W, H, frames=100, rate=(10, 1))
main = s.start(movie)
if not s.check(main is not None, "Lumerin's window appears", s.program_state()):
    s.finish()
screen = s.screen()
sw, sh = int(screen["cxscreen"]), int(screen["cyscreen"])
normal_rect = rect(main["rect"])
client = rect(main["client"])
centre = ((client[0] + client[2]) // 2, (client[1] + client[3]) // 2)
s.check(movie_fit_problem(main, sw, sh, W, H) is None, "opened: the movie's own size, centred",
        movie_fit_problem(main, sw, sh, W, H) or main["rect"])


def caption(image, w):
    """The caption as drawn: rows between the window's top edge and its client area (two pixels
    of border left out at each end), as bytes, with the rectangles read."""
    (l, t, r, b), (cl, ct, cr, cb) = rect(w["rect"]), rect(w["client"])
    return b"".join(image.data[(y * image.width + cl) * 3:(y * image.width + cr) * 3] for y in range(t + 2, ct - 2))


def caption_drawn(w, before):
    """None when the window's caption looks as it did in the first normal window, else what
    differs."""
    now = caption(s.screenshot(), w)
    if len(now) != len(before) or not now:
        return "no caption band of the first window's size: window %s, client %s" % (w["rect"], w["client"])
    differ = sum(1 for i in range(0, len(now), 3) if now[i:i + 3] != before[i:i + 3])
    return "%d of %d caption pixels differ from the first window's" % (differ, len(now) // 3) if differ else None


# The pointer sits on the picture for the double clicks; the cursor hides before a screenshot
# is judged, and the window is active, as it is after each switch below.
s.move(*centre)
s.check(s.wait_foreground(main["hwnd"]), "the window is active", s.probe("foreground")[1])
wait_one_to_one(s, client, W, H, "opened", rows=quad_rows)
first_caption = caption(s.screenshot(), main)


def style_is(style):
    # Hidden windows count too: the style change between the two SetWindowPos calls of leaving
    # whole screen drops WS_VISIBLE for a moment.
    w = s.window(any_state=True)
    return w if w and int(w["style"], 16) == style else None


def style_seen():
    """The main window's style now, or what became of the program."""
    w = s.window(any_state=True)
    return w["style"] if w else "no window; %s" % s.program_state()


def owned():
    return s.owned_windows(main["hwnd"])


def close_menu(what):
    # Esc only while a menu is open: sent to the main window it ends the program.
    if s.menu_count():
        s.key("Escape")
    s.check(s.wait_menu_closed(5), what + ": no menu left open", "%s menu window(s)" % s.menu_count())


def check_screen_mode_item(at, want, what):
    """Opens the menu with a right click at `at` and checks its second item: (command, item data,
    label)."""
    s.click(at[0], at[1], button=3)
    menu = s.wait_until(s.menu, 5)
    if menu is None:
        got = "no readable menu (%s open); %s" % (s.menu_count(), s.program_state())
    elif len(menu["items"]) != 4:
        got = "%d items" % len(menu["items"])
    else:
        item = menu["items"][1]
        got = (item["id"], item["data"], item["bytes"].decode("cp1251"))
    s.check(got == want, what, got)
    close_menu(what)


def check_whole_screen(how):
    w = s.wait_until(lambda: style_is(WHOLE_STYLE), 5)
    if not s.check(w is not None, how + ": popup style 0x86000000, shown", style_seen()):
        return False
    s.check(rect(w["rect"]) == (0, 0, sw, sh), how + ": the window covers the screen", w["rect"])
    s.check(rect(w["client"]) == (0, 0, sw, sh), how + ": no frame, the client area is the screen",
            w["client"])
    # The control panel sits in front of the picture; what it covers is not judged.
    wait_stretched(s, (0, 0, sw, sh), how, owned)
    return True


def check_normal(how, picture=True):
    w = s.wait_until(lambda: style_is(NORMAL_STYLE), 5)
    if not s.check(w is not None, how + ": overlapped style 0x06CF0000 again, shown", style_seen()):
        return False
    s.check(rect(w["rect"]) == normal_rect, how + ": the rectangle from before whole screen",
            (w["rect"], normal_rect))
    s.check(rect(w["client"]) == client, how + ": the client area inside the frame again",
            (w["client"], client))
    if picture:
        check_caption(how, w)
        wait_one_to_one(s, rect(w["client"]), W, H, how, rows=quad_rows)
    return True


def check_caption(how, w):
    """The caption of window w is drawn as in the first window (both active)."""
    s.check(s.wait_foreground(w["hwnd"]), how + ": the window is active", s.probe("foreground")[1])
    last = [None]

    def drawn():
        last[0] = caption_drawn(w, first_caption)
        return last[0] is None
    s.wait_until(drawn, 5)
    s.check(last[0] is None, how + ": the caption and frame are drawn", last[0] or "as in the first window")


def leave_menu_mode():
    """Wine's default window procedure counts the Alt release after the accelerator's Return as a
    lone Alt and enters the system menu's menu mode once the window has a system menu again; a
    user leaves it with Esc, and so does this test."""
    def in_menu_mode():
        g = s.gui(main["hwnd"])
        return g if g and int(g["flags"], 16) & GUI_INMENUMODE else None
    gui = s.wait_until(in_menu_mode, MENU_MODE_WAIT)
    if not gui:
        return
    print("note: the Alt release put the window in menu mode (flags %s); leaving it with Esc" % gui["flags"])
    s.key("Escape")
    s.check(s.wait_until(lambda: not in_menu_mode(), 5), "Esc leaves the menu mode", s.gui(main["hwnd"]))
    # A program told to quit takes a moment to end: give it that moment before calling it running.
    s.check(s.wait_exit(2) is None, "Esc in menu mode does not end the program", s.program_state())


check_screen_mode_item(centre, (201, 0, "Весь экран\tAlt+ENTER"), "normal form of the screen-mode item")

s.double_click(*centre)
if check_whole_screen("double click"):
    check_screen_mode_item(WHOLE_SCREEN_SPOT, (202, 1, "Нормальный экран\tAlt+ENTER"),
                           "whole-screen form of the screen-mode item")
    s.double_click(*centre)
    check_normal("double click back")

s.move(centre[0] + 5, centre[1] + 5)
s.key("alt+Return")
if check_whole_screen("Alt+Enter"):
    s.key("alt+Return")
    if check_normal("Alt+Enter back", picture=False):
        leave_menu_mode()
        back = s.expect_window("the window after Alt+Enter back", any_state=True)
        if back:
            check_caption("Alt+Enter back", back)
            wait_one_to_one(s, rect(back["client"]), W, H, "Alt+Enter back", rows=quad_rows)
        check_screen_mode_item(centre, (201, 0, "Весь экран\tAlt+ENTER"),
                               "normal form after leaving whole screen")

# "Оригинальный размер" from whole screen: back to the normal window, centred and movie-sized.
s.key("alt+Return")
if s.check(s.wait_until(lambda: style_is(WHOLE_STYLE), 5) is not None, "Alt+Enter again: whole screen",
           style_seen()):
    s.click(*WHOLE_SCREEN_SPOT, button=3)
    menu = s.wait_until(s.menu, 5)
    if s.check(menu is not None and len(menu["items"]) == 4, "menu in whole screen",
               menu and len(menu["items"])):
        l, t, r, b = menu["items"][2]["rect"]
        s.click((l + r) // 2, (t + b) // 2)
        w = s.wait_until(lambda: style_is(NORMAL_STYLE), 5)
        what = "\"Оригинальный размер\" from whole screen"
        if s.check(w is not None, what + ": the overlapped style again", style_seen()):
            problem = movie_fit_problem(w, sw, sh, W, H)
            s.check(problem is None, what + ": the movie's own size in the frame, centred", problem or w["rect"])
            check_caption(what, w)
            wait_one_to_one(s, rect(w["client"]), W, H, what, rows=quad_rows)
    else:
        close_menu("menu in whole screen")

if s.check(s.menu_count() == 0 and s.running(), "before Esc: no menu open, the program runs",
           "%s menu window(s); %s" % (s.menu_count(), s.program_state())):
    s.key("Escape")
    s.check(s.wait_exit(30) == 0, "Esc ends the program with exit code 0", s.program_state())
s.finish()
