"""Whole screen and back, by double click and by Alt+Enter: the window's style and rectangle both
ways, the picture stretched over the whole screen, the menu's screen-mode item in its two forms,
and "Оригинальный размер" leaving whole screen for the centred, movie-sized window."""

import time

from lumerin_e2e import Session, check_stretched, rect

NORMAL_STYLE = 0x16CF0000  # overlapped window, clip children and siblings, visible
WHOLE_STYLE = 0x96000000   # popup, clip children and siblings, visible

s = Session("player_screen_modes")
W, H = 400, 300
movie = s.make_movie("quads.bik", W, H, frames=100, rate=(10, 1))
main = s.start(movie)
if not s.check(main is not None, "Lumerin's window appears"):
    s.finish()
screen = s.screen()
sw, sh = int(screen["cxscreen"]), int(screen["cyscreen"])
normal_rect = rect(main["rect"])
client = rect(main["client"])
centre = ((client[0] + client[2]) // 2, (client[1] + client[3]) // 2)
s.move(*centre)
time.sleep(0.3)


def style_is(style):
    # Hidden windows count too: the style change between the two SetWindowPos calls of leaving
    # whole screen drops WS_VISIBLE for a moment.
    w = s.window(any_state=True)
    return w if w and int(w["style"], 16) == style else None


def screen_mode_item():
    """(command, item data, label) of the menu's second item, read with the menu open."""
    s.click(40, 40, button=3) if style_is(WHOLE_STYLE) else s.click(centre[0], centre[1], button=3)
    menu = s.wait_until(s.menu, 3)
    s.key("Escape")
    s.wait_until(lambda: s.menu() is None, 3)
    if not menu or len(menu["items"]) != 4:
        return None
    item = menu["items"][1]
    return item["id"], item["data"], item["bytes"].decode("cp1251")


def check_whole_screen(how):
    w = s.wait_until(lambda: style_is(WHOLE_STYLE), 3)
    if not s.check(w is not None, how + ": popup style 0x86000000 (shown)", s.window(any_state=True)["style"]):
        return
    s.check(rect(w["rect"]) == (0, 0, sw, sh), how + ": the window covers the screen", w["rect"])
    s.check(rect(w["client"]) == (0, 0, sw, sh), how + ": no frame, the client area is the screen",
            w["client"])
    time.sleep(0.4)
    # The control panel sits in front of the picture; what it covers is not judged.
    check_stretched(s, s.screenshot(), (0, 0, sw, sh), how, s.owned_windows(w["hwnd"]))


def check_normal(how, picture=True):
    w = s.wait_until(lambda: style_is(NORMAL_STYLE), 3)
    if not s.check(w is not None, how + ": overlapped style 0x06CF0000 again (shown)",
                   s.window(any_state=True)["style"]):
        return
    s.check(rect(w["rect"]) == normal_rect, how + ": the rectangle from before whole screen",
            (w["rect"], normal_rect))
    if picture:
        time.sleep(0.4)
        check_stretched(s, s.screenshot(), rect(w["client"]), how, s.owned_windows(w["hwnd"]))


s.check(screen_mode_item() == (201, 0, "Весь экран\tAlt+ENTER"), "normal form of the screen-mode item")

s.click(centre[0], centre[1], repeat=2)
check_whole_screen("double click")
s.check(screen_mode_item() == (202, 1, "Нормальный экран\tAlt+ENTER"),
        "whole-screen form of the screen-mode item", screen_mode_item())
s.click(centre[0], centre[1], repeat=2)
check_normal("double click back")

s.move(centre[0] + 5, centre[1] + 5)
s.key("alt+Return")
check_whole_screen("Alt+Enter")
s.key("alt+Return")
check_normal("Alt+Enter back", picture=False)
# Wine's default window procedure counts the Alt release after the accelerator's Return as a lone
# Alt and enters the system menu's menu mode once the window has a system menu again; a user
# leaves it with Esc, and so does this test.
gui = s.wait_until(lambda: (lambda g: g if g and int(g["flags"], 16) & 0x4 else None)(s.gui(main["hwnd"])), 1.0)
if gui:
    print("note: the Alt release put the window in menu mode (flags %s); leaving it with Esc" % gui["flags"])
    s.key("Escape")
    time.sleep(0.3)
    s.check(s.running(), "Esc in menu mode only leaves the menu mode")
time.sleep(0.4)
check_stretched(s, s.screenshot(), rect(s.window(any_state=True)["client"]), "Alt+Enter back",
                s.owned_windows(main["hwnd"]))
s.check(screen_mode_item() == (201, 0, "Весь экран\tAlt+ENTER"), "normal form after leaving whole screen")

# "Оригинальный размер" from whole screen: back to the normal window, centred and movie-sized.
s.key("alt+Return")
if s.wait_until(lambda: style_is(WHOLE_STYLE), 3):
    s.click(40, 40, button=3)
    menu = s.wait_until(s.menu, 3)
    if s.check(menu is not None and len(menu["items"]) == 4, "menu in whole screen"):
        l, t, r, b = menu["items"][2]["rect"]
        s.click((l + r) // 2, (t + b) // 2)
        w = s.wait_until(lambda: style_is(NORMAL_STYLE), 3)
        x, y = int(sw * 0.5 - W * 0.5), int(sh * 0.5 - H * 0.5)
        s.check(w is not None and rect(w["rect"]) == (x, y, x + W, y + H),
                "\"Оригинальный размер\" leaves whole screen for the centred movie-sized window",
                w and w["rect"])

s.key("Escape")
s.check(s.wait_exit(10) == 0, "Esc ends the program with exit code 0", s.exit_code)
s.finish()
