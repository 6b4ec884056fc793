"""Dialog 106 suggests its target: a source chosen with "bik -> ..." while the AVI box is empty
fills in NAME.avi beside the movie, and "-> avi ..." then opens its chooser in that folder with
that name; a target the user named is kept."""

import os

from lumerin_e2e import Session
import convert_e2e as c

s = Session("convert_dialog_target")
folder = s.path("Some Game")
os.makedirs(folder)
movie = c.make_movie(s, os.path.join("Some Game", "intro.bik"), 64, 48, 6, (15, 1))[0]
main = s.start()
if not s.check(main is not None, "Lumerin's window appears without a movie", s.program_state()):
    s.finish()
dialog = c.open_dialog(s, main)
if not s.check(dialog is not None, "the panel's convert button opens dialog 106"):
    s.finish()
hwnd = dialog["hwnd"]


def box_text(cid):
    box = c.child(s, hwnd, cid)
    status, values, _ = s.probe("text", box["child"]) if box else (1, {}, "")
    return values.get("text") if status == 0 else None


def chooser():
    """The file chooser owned by the dialog, once it is active."""
    found = s.wait_until(lambda: next((w for w in s.windows() if w["class"] == "#32770" and w["title"]
                                       and int(w["owner"], 16) == int(hwnd, 16)), None), 10)
    if found and s.wait_foreground(found["hwnd"]):
        return found
    s.check(False, "a file chooser owned by the dialog is active", (found, s.probe("foreground")[1]))
    return None


want = s.winpath(os.path.join(folder, "intro.avi"))
c.click_child(s, hwnd, 1007)
opener = chooser()
if opener:
    s.xdotool("type", "--delay", 15, s.winpath(movie))
    s.key("Return")
    got = s.wait_until(lambda: box_text(1010) == want or None, 5)
    s.check(got, "the chosen source fills in NAME.avi beside it", (box_text(1009), box_text(1010), want))

    # "-> avi ...": the chooser shows that name, in that folder (its folder list names it).
    c.click_child(s, hwnd, 1008)
    saver = chooser()
    if saver:
        texts = [s.probe("text", ch["child"])[1].get("text") for ch in s.children(saver["hwnd"])]
        s.check("intro.avi" in texts and "Some Game" in texts,
                "the AVI chooser opens in the movie's folder with the suggested name", texts)
        s.key("Escape")
        s.check(s.wait_until(lambda: all(w["hwnd"] != saver["hwnd"] for w in s.windows()), 5), "Esc closes it")

    # A target the user named stays when another source is chosen.
    named = s.winpath(s.path("mine.avi"))
    s.check(c.type_into(s, hwnd, 1010, named), "a target is typed", named)
    c.click_child(s, hwnd, 1007)
    if chooser():
        s.xdotool("type", "--delay", 15, s.winpath(movie))
        s.key("Return")
        s.wait_until(lambda: box_text(1009) == s.winpath(movie) or None, 5)
        s.check(box_text(1010) == named, "the named target is kept", box_text(1010))

s.probe("post", hwnd, 0x10, 0, 0)  # WM_CLOSE
s.check(s.wait_until(lambda: all(w["hwnd"] != hwnd for w in s.windows()), 5), "the dialog closes")
s.probe("post", main["hwnd"], 0x102, 27, 0)  # WM_CHAR Esc
s.check(s.wait_exit(30) == 0, "Esc ends the program", s.program_state())
s.finish()
