"""Dialog 106 refusing a folder as its target at Start, before the compressor chooser and without
converting ("Avi файл является папкой!", nothing written in or beside it), refusing to write over the movie and stopping at a frame it cannot read: typing the
movie's own file under another name (a symbolic link) into the AVI box ends with "Avi файл совпадает
с bik файлом!" and the movie as it was; a movie whose fifth frame cannot be decoded (the stand-in
told so) ends with "Ошибка чтения bik файла!" and a whole AVI file of the four frames before it."""

import os

from lumerin_e2e import Session
import convert_e2e as c

SAME_FILE = "Avi файл совпадает с bik файлом!"
FOLDER = "Avi файл является папкой!"
READ_FAILED = "Ошибка чтения bik файла!"

s = Session("convert_dialog_faults")
width, height, frames = 64, 48, 12
movie = c.make_movie(s, "faulty.bik", width, height, frames, (25, 1), audio_seconds=True)
original = open(movie[0], "rb").read()
os.symlink(movie[0], s.path("link.avi"))
os.environ["LQ_BINK_FAIL_FRAME"] = "5"  # read by the stand-in when a movie is opened


def convert(target, expected, what):
    s.check(c.type_into(s, dialog["hwnd"], 1010, s.winpath(target)), what + ": the target is typed")
    s.check(c.start_and_accept_chooser(s, dialog), what + ": the compressor chooser appears and is accepted")
    box, texts = c.wait_message(s, dialog, 60)
    s.check(texts == [expected], what + ": the dialog's message", texts)
    if box is not None:
        c.close_message(s, box)
    s.check(c.wait_enabled(s, dialog["hwnd"], 1014), what + ": Start is enabled again")


main = s.start(movie[0])
dialog = c.open_dialog(s, main) if main else None
if s.check(dialog is not None, "the panel's convert button opens dialog 106", s.program_state()):
    folder = s.path("folder.avi")
    os.mkdir(folder)
    for typed, what in ((s.winpath(folder), "an existing folder"),
                        (s.winpath(s.path("missing")) + "\\", "a name ending in a separator")):
        s.check(c.type_into(s, dialog["hwnd"], 1010, typed), what + ": the target is typed")
        c.click_child(s, dialog["hwnd"], 1014)
        box, texts = c.wait_message(s, dialog, 30)
        s.check(texts == [FOLDER], what + ": refused at Start, before the compressor chooser", texts)
        if box is not None:
            c.close_message(s, box)
        s.check(c.wait_enabled(s, dialog["hwnd"], 1014), what + ": Start is enabled again")
    beside = [n for n in os.listdir(s.path(".")) if n.startswith(("folder", "missing", "~")) and n != "folder.avi"]
    s.check(os.listdir(folder) == [] and beside == [], "nothing is written in the folder or beside it",
            (os.listdir(folder), beside))

    convert(s.path("link.avi"), SAME_FILE, "the movie's own file through a link")
    s.check(open(movie[0], "rb").read() == original, "the movie is as it was")
    s.check(os.path.islink(s.path("link.avi")) and not os.path.exists(c.temporary(s.path("link.avi"))),
            "the link is as it was, and no temporary file is left")

    target = s.path("cut.avi")
    convert(target, READ_FAILED, "a frame that cannot be decoded")
    layout = c.avi_layout(target)
    s.check(layout["whole"] and layout["video"] == 4, "the file is whole with the four frames before it", layout)
    decoded = c.decoded_frames(target)
    s.check(decoded == movie[1][:4 * width * height * 3], "ffmpeg decodes them, the movie's first four",
            "%d bytes" % len(decoded))
    share = len(movie[2]) // frames
    pcm = c.extracted_pcm(target)
    s.check(pcm == movie[2][:4 * share], "with their sound", "%d bytes, want %d" % (len(pcm), 4 * share))
s.finish()
