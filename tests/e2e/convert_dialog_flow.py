"""Dialog 106's own flow in the real Lumerin.exe: the two missing-name messages, a cancelled
compressor chooser that starts nothing, a source that cannot be opened, then a conversion that
follows it (Start ends the idling thread first), Enter and Esc doing nothing, Alt+F4 closing."""

import os

from lumerin_e2e import Session
import convert_e2e as c

s = Session("convert_dialog_flow")
movie = c.make_movie(s, "small.bik", 64, 48, 6, (15, 1))
main = s.start()
if not s.check(main is not None, "Lumerin's window appears without a movie", s.program_state()):
    s.finish()
dialog = c.open_dialog(s, main)
if not s.check(dialog is not None, "the panel's convert button opens dialog 106"):
    s.finish()
hwnd = dialog["hwnd"]
source = c.child(s, hwnd, 1009)
s.check(source is not None and c.send(s, source["child"], c.WM_GETTEXTLENGTH) == 0,
        "without a movie the source box is empty")


def message_after_start(what, want):
    c.click_child(s, hwnd, 1014)
    box, texts = c.wait_message(s, dialog, 10)
    s.check(texts == [want], what, texts)
    if box is not None:
        c.close_message(s, box)


def buttons_idle(what):
    start, stop = c.child(s, hwnd, 1014) or {}, c.child(s, hwnd, 1013) or {}
    s.check(start.get("enabled") == "1" and stop.get("enabled") == "0", what,
            (start.get("enabled"), stop.get("enabled")))


def typed(cid, text, what):
    return s.check(c.type_into(s, hwnd, cid, text), what + " is typed", text)


message_after_start("Start with both boxes empty asks for the bik name only", "Отсутствует имя bik файла!")
missing = s.path("missing.bik")
typed(1009, s.winpath(missing), "the missing source")
message_after_start("Start without a target asks for the avi name", "Отсутствует имя avi файла!")

target = s.path("out.avi")
typed(1010, s.winpath(target), "the target")
c.click_child(s, hwnd, 1014)
chooser = c.find_window(s, "#32770", c.CHOOSER_TITLE, 10)
cancel = chooser and next((ch for ch in s.children(chooser["hwnd"]) if ch["text"] == "Cancel"), None)
if s.check(cancel is not None, "Start opens the compressor chooser with a Cancel button", chooser):
    l, t, r, b = cancel["rect"]
    s.click((l + r) // 2, (t + b) // 2)
    s.check(s.wait_until(lambda: c.find_window(s, "#32770", c.CHOOSER_TITLE, 0) is None, 5), "Cancel closes it")
    box, texts = c.wait_message(s, dialog, 1.5)
    s.check(box is None, "a cancelled chooser shows no message", texts)
    buttons_idle("a cancelled chooser leaves Start enabled")
    s.check(not os.path.exists(target), "and writes nothing")

s.check(c.start_and_accept_chooser(s, dialog), "Start again, the chooser accepted")
box, texts = c.wait_message(s, dialog, 10)
s.check(texts == ["Ошибка открытия файла!"], "a source that cannot be opened is reported", texts)
if box is not None:
    c.close_message(s, box)
buttons_idle("buttons back to idle after the failure")
s.check(not os.path.exists(target), "no AVI file is made for a missing source")

# The thread of the failed conversion idles; the next Start ends it and converts.
typed(1009, s.winpath(movie[0]), "the real movie")
s.check(c.start_and_accept_chooser(s, dialog), "Start with a real movie")
box, texts = c.wait_message(s, dialog, 30)
s.check(texts == [c.SUCCESS], "the conversion after the failed one succeeds", texts)
if box is not None:
    c.close_message(s, box)
s.check(c.decoded_frames(target) == movie[1], "its frames equal the movie's")

# "-> avi ..." runs the save chooser; a name typed without extension gets ".avi".
c.click_child(s, hwnd, 1008)
saver = s.wait_until(lambda: next((w for w in s.windows() if w["class"] == "#32770"
                                   and int(w["owner"], 16) == int(hwnd, 16) and w["title"]), None), 5)
if s.check(saver is not None, "\"-> avi ...\" opens a file chooser owned by the dialog") and \
        s.check(s.wait_foreground(saver["hwnd"]), "the file chooser is active", s.probe("foreground")[1]):
    s.xdotool("type", "--delay", 15, s.winpath(s.path("chosen")))
    s.key("Return")
    s.check(s.wait_until(lambda: all(w["hwnd"] != saver["hwnd"] for w in s.windows()), 5), "the chooser closes")
    box = c.child(s, hwnd, 1010)
    want = len(s.winpath(s.path("chosen.avi")))
    got = s.wait_until(lambda: (lambda n: n if n == want else None)(c.send(s, box["child"], c.WM_GETTEXTLENGTH)), 5)
    s.check(got == want, "the target box gets the chosen name with \".avi\" added",
            (c.send(s, box["child"], c.WM_GETTEXTLENGTH), want))

long_frames = 80000  # long enough that Stop lands in the middle on a fast machine
long_movie = c.make_movie(s, "long.bik", 32, 24, long_frames, (25, 1),
                          picture=lambda w, h, i: bytes((i & 0xFF, i >> 8 & 0xFF, 7)) * (w * h))
typed(1009, s.winpath(long_movie[0]), "the long movie")

# Stop over an earlier file: the earlier file stays as it was, and the dialog says so.
earlier = open(target, "rb").read()
typed(1010, s.winpath(target), "the earlier file as the target")
if s.check(c.start_and_accept_chooser(s, dialog), "Start a long conversion over the earlier file") and \
        s.check(c.wait_enabled(s, hwnd, 1013), "Stop is enabled while it runs"):
    c.click_child(s, hwnd, 1013)
    box, texts = c.wait_message(s, dialog, 30)
    s.check(texts == [c.STOPPED_EARLIER_KEPT], "Stop over an earlier file says it is kept", texts)
    if box is not None:
        c.close_message(s, box)
    s.check(c.wait_enabled(s, hwnd, 1014), "Start is enabled again")
s.check(open(target, "rb").read() == earlier and not os.path.exists(c.temporary(target)),
        "the earlier file is as it was, and nothing of the stopped run is left", os.listdir(s.run_dir))

# Stop with no earlier file: no message, the bar keeps its place, the frames so far stay.
target = s.path("stopped.avi")
typed(1010, s.winpath(target), "the target")
if s.check(c.start_and_accept_chooser(s, dialog), "Start a long conversion") and \
        s.check(c.wait_enabled(s, hwnd, 1013), "Stop is enabled while it runs"):
    c.click_child(s, hwnd, 1013)
    s.check(c.wait_enabled(s, hwnd, 1014), "Stop ends the conversion: Start is enabled again")
box, texts = c.program_message(s, 1.5)
s.check(box is None, "Stop ends the conversion without a message", texts)
buttons_idle("buttons back to idle after Stop")
bar = c.child(s, hwnd, 1012)
position = c.send(s, bar["child"], c.PBM_GETPOS)
streams = c.ffprobe(target) or []
counted = int(streams[0].get("nb_read_frames", 0)) if streams else 0
s.check(0 < counted < long_frames and position is not None and position < 100,
        "the partly written file stays readable and the bar below 100", (counted, position))
frame = 32 * 24 * 3
s.check(c.decoded_frames(target) == long_movie[1][:counted * frame], "with the movie's first frames")

# Closing during a conversion stops the thread and waits for it.
if s.check(c.start_and_accept_chooser(s, dialog), "Start the long conversion again") and \
        s.check(c.wait_enabled(s, hwnd, 1013), "Stop is enabled while it runs") and \
        s.check(s.wait_foreground(hwnd), "the dialog is active", s.probe("foreground")[1]):
    s.key("alt+F4")
    s.check(s.wait_until(lambda: c.find_window(s, "#32770", c.DIALOG_TITLE, 0) is None, 10),
            "Alt+F4 during the conversion closes the dialog")
    # The dialog is gone, so any message box of the program counts.
    box, texts = c.program_message(s, 1.5)
    s.check(box is None, "without a message", texts)
dialog = c.open_dialog(s, main)
if not s.check(dialog is not None, "the dialog opens again"):
    s.finish()
hwnd = dialog["hwnd"]
buttons_idle("and starts idle")
streams = c.ffprobe(target) or []
s.check(streams and 0 < int(streams[0].get("nb_read_frames", 0)) < long_frames,
        "the file of the closed conversion was closed readable", streams and streams[0].get("nb_read_frames"))

# No default button and no OK or Cancel command: Enter and Esc leave the dialog open. Sent only
# while the dialog has the keyboard: Esc in the main window would end the program.
target_box = c.child(s, hwnd, 1010)
c.click_child(s, hwnd, 1010)
if s.check(target_box is not None and s.wait_until(lambda: c.has_focus(s, hwnd, target_box["child"]), 5),
           "the target box has the keyboard", s.gui(hwnd)):
    s.key("Return")
    s.key("Escape")
    gone = s.wait_until(lambda: c.find_window(s, "#32770", c.DIALOG_TITLE, 0) is None, 1.5)
    s.check(not gone, "Enter and Esc do not close the dialog")
    box, texts = c.program_message(s, 1)
    s.check(box is None and (c.child(s, hwnd, 1013) or {}).get("enabled") == "0", "nor start anything", texts)

if s.check(s.wait_foreground(hwnd), "the dialog is active before Alt+F4", s.probe("foreground")[1]):
    s.key("alt+F4")
    s.check(s.wait_until(lambda: c.find_window(s, "#32770", c.DIALOG_TITLE, 0) is None, 5), "Alt+F4 closes it")
s.check(s.wait_exit(1) is None and s.window() is not None, "the player keeps running", s.program_state())
s.finish()
