"""Dialog 106 writing AVI 2.0, with the RIFF switch lowered (LQ_RIFF_SWITCH_BYTES) so that a small
movie passes the AVI file interface's limit and many RIFF chunks: success, and the file read back
by ffmpeg frame for frame and sample for sample."""

import os

from lumerin_e2e import Session
import convert_e2e as c

os.environ["LQ_RIFF_SWITCH_BYTES"] = "65536"
WIDTH, HEIGHT = 64, 48
FRAME = WIDTH * HEIGHT * 3

s = Session("convert_dialog_avi2")
whole = c.make_movie(s, "whole.bik", WIDTH, HEIGHT, 120, (25, 1), audio_seconds=True)
main = s.start()
dialog = c.open_dialog(s, main) if main else None
if not s.check(dialog is not None, "the panel's convert button opens dialog 106", s.program_state()):
    s.finish()


def convert(movie, target):
    """Types the paths and starts; True once the chooser was accepted."""
    return (s.check(c.type_into(s, dialog["hwnd"], 1009, s.winpath(movie)) and
                    c.type_into(s, dialog["hwnd"], 1010, s.winpath(target)), "the paths are typed into the dialog",
                    s.program_state()) and
            s.check(c.start_and_accept_chooser(s, dialog), "the compressor chooser appears and is accepted",
                    s.program_state()))


target = s.path("whole.avi")
if not convert(whole[0], target):
    s.finish()
box, texts = c.wait_message(s, dialog, 120)
s.check(texts == [c.SUCCESS], "the dialog reports success", texts or s.program_state())
if box is not None:
    c.close_message(s, box)
layout = c.opendml_layout(target)
s.check(layout["whole"] and layout["video"] == 120 and layout["riffs"] > 10,
        "a whole AVI 2.0 file of every frame in many RIFF chunks", layout)
decoded = c.decoded_frames(target)
s.check(decoded == whole[1], "ffmpeg decodes the movie's frames", "%d bytes, want %d" % (len(decoded), len(whole[1])))
pcm = c.extracted_pcm(target)
s.check(pcm == whole[2], "and its sound, sample for sample", "%d bytes, want %d" % (len(pcm), len(whole[2])))
s.finish()
