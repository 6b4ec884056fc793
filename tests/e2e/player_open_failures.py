"""A movie that cannot be opened says so: from the command line (a missing file, a file that is no
movie), from a drop through X's drag and drop and from the file chooser, a message box with an
empty caption names the cause and the file; OK closes it and the window stays, black. The empty
window paints itself black again after the About box over it is hidden."""

import os
import subprocess

from lumerin_e2e import Session, rect

MISSING = "Файл не найден:"
NOT_A_MOVIE = "Файл не открывается как bik видео (он повреждён или другого формата):"

s = Session("player_open_failures")
notes = s.path("notes.bik")
with open(notes, "w") as f:
    f.write("not a movie\n")
missing = s.path("missing.bik")
quoted = '"%s"' % s.winpath(s.path("Lumerin.exe"))


def message_box():
    """(window, text, OK button) of the program's visible message box (a dialog with an empty
    caption, the static text 0xFFFF and an OK button, id 1), or None. The probe gives the text's
    line breaks as \\n."""
    for w in s.own_windows():
        if w["class"] != "#32770" or w["title"] != "":
            continue
        children = s.children(w["hwnd"])
        text = next((c["text"] for c in children if c["id"] in (65535, -1) and c["class"].lower() == "static"), None)
        ok = next((c for c in children if c["id"] == 1 and c["class"].lower() == "button"), None)
        if text is not None and ok is not None:
            return w, text, ok
    return None


def dialog_titled(title):
    return next((w for w in s.own_windows() if w["class"] == "#32770" and w["title"] == title), None)


def click_middle(r):
    l, t, r_, b = r
    s.click((l + r_) // 2, (t + b) // 2)


def black_problem(client):
    """None when every sampled pixel of the client area is black, else the first that is not."""
    image = s.screenshot()
    l, t, r, b = client
    for y in range(t, b, 7):
        for x in range(l, r, 7):
            if image.pixel(x, y) != (0, 0, 0):
                return "(%d,%d) is %s" % (x - l, y - t, image.pixel(x, y))
    return None


def wait_black(client, what):
    last = [None]

    def black():
        last[0] = black_problem(client)
        return last[0] is None
    s.wait_until(black, 5, interval=0.2)
    s.check(last[0] is None, what + ": the client area is black", last[0])


def check_box(what, cause, path):
    """Waits for the message box, checks its caption and text, closes it with Enter and checks the
    window left behind."""
    found = s.wait_until(message_box, 15)
    if not s.check(found is not None, what + ": a message box appears",
                   "windows %s; %s" % ([(w["class"], w["title"]) for w in s.own_windows()], s.program_state())):
        return None
    box, text, ok = found
    want = cause + "\\n" + s.winpath(path)
    s.check(text == want, what + ": the box names the cause and the file", "%r, wanted %r" % (text, want))
    click_middle(ok["rect"])
    s.check(s.wait_until(lambda: message_box() is None, 5), what + ": OK closes the box", message_box())
    main = s.expect_window(what + ": the main window stays")
    if main:
        wait_black(rect(main["client"]), what)
    return main


def end(main, what):
    if main and s.check(s.wait_foreground(main["hwnd"]), what + ": the window is active", s.probe("foreground")[1]):
        s.key("Escape")
    s.check(s.wait_exit(30) == 0, what + ": Esc ends it with exit code 0", s.program_state())


# 1. The command line: a file that is not there, then one that is no movie.
s.start(command_line='%s "%s"' % (quoted, s.winpath(missing)), wait_window=False)
main = check_box("missing file on the command line", MISSING, missing)
if main:
    # The About box over the empty window, closed again: what it covered is painted black.
    client = rect(main["client"])
    s.move((client[0] + client[2]) // 2, (client[1] + client[3]) // 2)
    if s.check(s.wait_foreground(main["hwnd"]), "the empty window is active", s.probe("foreground")[1]):
        s.key("alt+slash")
        about = s.wait_until(lambda: dialog_titled("About"), 5)
        ok = about and next((c for c in s.children(about["hwnd"]) if c["id"] == 1), None)
        if s.check(ok is not None, "Alt+/ shows the About box with its OK button", s.own_windows()):
            click_middle(ok["rect"])
            s.check(s.wait_until(lambda: dialog_titled("About") is None, 5), "OK hides the About box",
                    s.own_windows())
            wait_black(client, "after the About box closed over the empty window")
end(main, "missing file")

s.start(command_line='%s "%s"' % (quoted, s.winpath(notes)), wait_window=False)
main = check_box("a file that is no movie, on the command line", NOT_A_MOVIE, notes)

# 2. The same file dropped from a Linux program on the running, empty player.
xdndsource = os.path.join(os.path.dirname(os.path.abspath(s.args.mkmovie)), "xdndsource")
if main and s.check(os.path.exists(xdndsource), "xdndsource beside mkmovie", xdndsource):
    c = rect(main["client"])
    answer = subprocess.run([xdndsource, str((c[0] + c[2]) // 2), str((c[1] + c[3]) // 2), notes],
                            stdout=subprocess.PIPE, text=True, timeout=60)
    s.check(answer.returncode == 0 and "finished accept=1" in answer.stdout, "the X drop is taken",
            answer.stdout.strip().replace("\n", "; "))
    main = check_box("a dropped file that is no movie", NOT_A_MOVIE, notes) or main

# 3. The file chooser of the right-click menu.
if main:
    c = rect(main["client"])
    s.click((c[0] + c[2]) // 2, (c[1] + c[3]) // 2, button=3)
    menu = s.wait_until(s.menu, 5)
    if s.check(menu is not None and len(menu["items"]) == 4, "the menu opens", menu):
        l, t, r, b = menu["items"][0]["rect"]
        s.click((l + r) // 2, (t + b) // 2)
        chooser = s.wait_until(lambda: next((w for w in s.own_windows() if w["class"] == "#32770" and w["title"]
                                             and w["title"] != "About"), None), 10)
        if s.check(chooser is not None, "the file chooser appears", s.own_windows()):
            s.check(s.wait_foreground(chooser["hwnd"]), "the chooser is active", s.probe("foreground")[1])
            s.xdotool("type", "--delay", "20", s.winpath(notes))
            s.key("Return")
            main = check_box("a chosen file that is no movie", NOT_A_MOVIE, notes) or main
end(main, "a file that is no movie")
s.finish()
