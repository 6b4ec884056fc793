"""Lumerin's context menu and About box from outside: a right click shows the four items at the
click and leaves the movie playing after the menu closes; the About item and Alt+/ show the About
box, its OK button and its close box hide it again."""

from lumerin_e2e import Session, rect

MENU_ITEMS = [
    (200, "Открыть файл"),
    (201, "Весь экран\tAlt+ENTER"),
    (204, "Оригинальный размер"),
    (203, "О программе\tAlt+?"),
]

s = Session("player_menu")
movie = s.make_movie("quads.bik", 320, 240, frames=150, rate=(10, 1))
main = s.start(movie)
if not s.check(main is not None, "Lumerin's window appears", s.program_state()):
    s.finish()
client = rect(main["client"])
s.move(client[0] + 30, client[1] + 30)


def close_menu(what):
    # Esc only while a menu is open: sent to the main window it ends the program.
    if s.menu_count():
        s.key("Escape")
    return s.check(s.wait_menu_closed(5), what, "%s menu window(s) open" % s.menu_count())


def main_is_active():
    return s.probe("foreground")[1].get("hwnd") == main["hwnd"]


# Paused before the click: the menu resumes the movie when it closes, whatever was chosen.
s.check(s.wait_frame(client) is not None, "the movie plays")
s.key("space")
s.check(s.wait_still(client) is not None, "Space pauses the movie before the right click")
click = (client[0] + 10, client[1] + 20)
s.click(click[0], click[1], button=3)
menu = s.wait_until(s.menu, 3)
if s.check(menu is not None, "a right click opens a popup menu"):
    s.check(menu["rect"][:2] == click, "menu's top-left corner at the click", (menu["rect"], click))
    got = [(item["id"], item["bytes"], item["data"], item["type"], item["state"]) for item in menu["items"]]
    want = [(cid, label.encode("cp1251"), 0, 0, 0) for cid, label in MENU_ITEMS]
    s.check(got == want, "four enabled string items 200, 201, 204, 203 with their Windows-1251 labels",
            [(g[0], g[1].decode("cp1251"), g[2]) for g in got])
    s.check([item["length"] for item in menu["items"]] == [12, 20, 19, 17], "label lengths in bytes",
            [item["length"] for item in menu["items"]])
close_menu("Esc closes the menu")
before = s.wait_frame(client)
after = s.wait_frame(client, lambda f: before is not None and f is not None and f > before)
s.check(before is not None and after is not None and after > before,
        "a movie paused before the right click plays after the menu closed", (before, after))

# The About item shows the About box, owned by the main window.
s.click(click[0], click[1], button=3)
menu = s.wait_until(s.menu, 3)
about = None
if s.check(menu is not None and len(menu["items"]) == 4, "the menu opens again"):
    l, t, r, b = menu["items"][3]["rect"]
    s.click((l + r) // 2, (t + b) // 2)
    about = s.wait_window("#32770", "About", 5000)
else:
    close_menu("no menu left open")
if s.check(about is not None, "choosing \"О программе\" shows the About box"):
    s.check(int(about["owner"], 16) == int(main["hwnd"], 16), "About box owned by the main window",
            (about["owner"], main["hwnd"]))
    texts = [c["text"] for c in s.children(about["hwnd"])]
    s.check("Lumerin Version 0.3.2.2" in texts and "OK" in texts, "About box texts", texts)
    ok = next((c for c in s.children(about["hwnd"]) if c["id"] == 1), None)
    if s.check(ok is not None, "About box has an OK button (id 1)"):
        l, t, r, b = ok["rect"]
        s.click((l + r) // 2, (t + b) // 2)
        s.check(s.wait_gone("#32770", "About", 5000), "OK hides the About box")
        hidden = s.window("#32770", "About", any_state=True)
        s.check(hidden is not None and hidden["hwnd"] == about["hwnd"] and hidden["visible"] == "0",
                "the About box is hidden, not destroyed", hidden and (hidden["hwnd"], hidden["visible"]))
    # The accelerator (Alt+/) shows the same box again; its close box hides it.
    l, t, r, b = rect(main["client"])
    s.move((l + r) // 2, (t + b) // 2)
    s.key("alt+slash")
    again = s.wait_window("#32770", "About", 5000)
    s.check(again is not None and again["hwnd"] == about["hwnd"], "Alt+/ shows the same About box again",
            again and again["hwnd"])
    if again:
        screen = s.screen()
        al, at, ar, ab = rect(again["rect"])
        frame, caption = 3, int(screen["cycaption"])
        s.click(ar - frame - caption // 2, at + frame + caption // 2)
        s.check(s.wait_gone("#32770", "About", 5000), "the caption's close box hides the About box")

s.check(s.running(), "Lumerin still runs", s.program_state())
# Give the main window the keyboard again: hiding the About box activates another window.
fg = s.probe("foreground")[1]
print("foreground after the About box closed: %s %s" % (fg.get("class"), fg.get("title")))
l, t, r, b = rect(main["client"])
s.click((l + r) // 2, (t + b) // 2)
if s.check(s.wait_until(main_is_active, 5), "a click in the main window makes it active again",
           s.probe("foreground")[1].get("class")):
    s.key("Escape")
    s.check(s.wait_exit(30) == 0, "Esc ends the program with exit code 0", s.program_state())
s.finish()
