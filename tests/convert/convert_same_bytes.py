"""The same movie converted by Lumerin's dialog (full frames accepted in the compressor chooser)
and by LumerinConvert.exe with its defaults gives the same file, byte for byte."""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from lumerin_e2e import Session  # noqa: E402
import convert_e2e as c  # noqa: E402

s = Session("convert_same_bytes")
shutil.copy(os.path.join(s.args.bin, "LumerinConvert.exe"), s.run_dir)
movies = [c.make_movie(s, "sound.bik", 320, 240, 30, (25, 1), audio_seconds=True),
          c.make_movie(s, "odd.bik", 321, 240, 20, (30000, 1001))]

main = s.start(movies[0][0])
if not s.check(main is not None, "Lumerin's window appears", s.program_state()):
    s.finish()
dialog = c.open_dialog(s, main)
if not s.check(dialog is not None, "the panel's convert button opens dialog 106", s.program_state()):
    s.finish()


def contents(path):
    """The file's bytes; none when it is missing, which the comparison below reports as 0 bytes."""
    if not os.path.isfile(path):
        return b""
    with open(path, "rb") as f:
        return f.read()


for path, _, _ in movies:
    name = os.path.basename(path)[:-4]
    # Start is clicked only on the paths typed, and only into a dialog the chooser gave back.
    if not (s.check(c.type_into(s, dialog["hwnd"], 1009, s.winpath(path)) and
                    c.type_into(s, dialog["hwnd"], 1010, s.winpath(s.path(name + "-dialog.avi"))),
                    name + ": the paths are typed into the dialog", s.program_state()) and
            s.check(c.start_and_accept_chooser(s, dialog), name + ": the compressor chooser appears and is accepted",
                    s.program_state())):
        break
    box, texts = c.wait_message(s, dialog, 60)
    s.check(texts == [c.SUCCESS], name + ": the dialog reports success", texts or s.program_state())
    # The next movie's typing would go to a box left open.
    closed = box is not None and s.check(c.close_message(s, box), name + ": the message box closes")

    proc = subprocess.run(["wine", "LumerinConvert.exe", "-o", name + "-console.avi", name + ".bik"], cwd=s.run_dir,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    s.check(proc.returncode == 0, name + ": LumerinConvert converts it", (proc.returncode, proc.stderr[-300:]))
    by_dialog, by_console = contents(s.path(name + "-dialog.avi")), contents(s.path(name + "-console.avi"))
    first = next((i for i, (a, b) in enumerate(zip(by_dialog, by_console)) if a != b), None)
    s.check(len(by_dialog) > 0 and by_dialog == by_console, name + ": the two files are the same, byte for byte",
            "%d and %d bytes, first difference at %s" % (len(by_dialog), len(by_console), first))
    if not closed:
        break
s.finish()
