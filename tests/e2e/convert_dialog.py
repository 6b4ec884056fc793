"""Bink to AVI conversion through dialog 106 of the real Lumerin.exe: the panel's convert button
opens it with the playing movie as the source, Start runs the platform's compressor chooser
("Full Frames (Uncompressed)" accepted) and the conversion; then ffprobe and ffmpeg, which nobody
here wrote, must find the movie's frames and sound in the AVI file byte for byte."""

import os
import subprocess

from lumerin_e2e import Session
import convert_e2e as c

s = Session("convert_dialog")
sound_movie = c.make_movie(s, "sound.bik", 320, 240, 30, (25, 1), audio_seconds=True)
odd_movie = c.make_movie(s, "odd.bik", 321, 240, 20, (30000, 1001))

main = s.start(sound_movie[0])
if not s.check(main is not None, "Lumerin's window appears", s.program_state()):
    s.finish()
dialog = c.open_dialog(s, main)
if not s.check(dialog is not None, "the panel's convert button opens dialog 106"):
    s.finish()
source = c.child(s, dialog["hwnd"], 1009)
length = c.send(s, source["child"], c.WM_GETTEXTLENGTH) if source else None
s.check(length == len(s.winpath(sound_movie[0])), "the source box holds the playing movie's path",
        (length, len(s.winpath(sound_movie[0]))))
stop = c.child(s, dialog["hwnd"], 1013)
s.check(stop is not None and stop["enabled"] == "0", "Stop is disabled at first", stop and stop["enabled"])


def convert(movie, target_name, width, height, frames, fps):
    path, pictures, pcm = movie
    target = s.path(target_name)
    what = "%s -> %s" % (os.path.basename(path), target_name)
    if not s.check(c.type_into(s, dialog["hwnd"], 1009, s.winpath(path)) and
                   c.type_into(s, dialog["hwnd"], 1010, s.winpath(target)), what + ": both paths are typed"):
        return
    if not s.check(c.start_and_accept_chooser(s, dialog), what + ": the compressor chooser appears and is accepted"):
        return
    box, texts = c.wait_message(s, dialog, 60)
    s.check(texts == [c.SUCCESS], what + ": the dialog reports success", texts)
    if box is not None:
        bar = c.child(s, dialog["hwnd"], 1012)
        position = c.send(s, bar["child"], c.PBM_GETPOS) if bar else None
        s.check(position == 100, what + ": the bar shows 100 with the message", position)
        c.close_message(s, box)
    start = c.child(s, dialog["hwnd"], 1014) or {}
    stop = c.child(s, dialog["hwnd"], 1013) or {}
    s.check(start.get("enabled") == "1" and stop.get("enabled") == "0", what + ": buttons back to idle",
            (start.get("enabled"), stop.get("enabled")))

    streams = c.ffprobe(target) or []
    video = [st for st in streams if st["codec_type"] == "video"]
    audio = [st for st in streams if st["codec_type"] == "audio"]
    s.check(len(video) == 1 and len(audio) == (1 if pcm else 0), what + ": streams",
            [st["codec_type"] for st in streams])
    if video:
        v = video[0]
        s.check((v["codec_name"], v["width"], v["height"]) == ("rawvideo", width, height),
                what + ": uncompressed video of the movie's size", (v["codec_name"], v["width"], v["height"]))
        s.check(v.get("nb_read_frames") == str(frames), what + ": frame count", v.get("nb_read_frames"))
        s.check(v["r_frame_rate"] == fps, what + ": frame rate, the movie's own", v["r_frame_rate"])
    decoded = c.decoded_frames(target)
    s.check(decoded == pictures, what + ": every decoded frame equals the movie's, byte for byte",
            "%d bytes, want %d" % (len(decoded), len(pictures)))
    if pcm:
        a = audio[0] if audio else {}
        s.check((a.get("codec_name"), a.get("sample_rate"), a.get("channels")) == ("pcm_s16le", "22050", 2),
                what + ": 16-bit stereo PCM at 22050 Hz", (a.get("codec_name"), a.get("sample_rate"), a.get("channels")))
        # ffprobe may leave out one of the two, never both.
        lengths = [v for v in (a.get("duration_ts"), a.get("nb_frames")) if v is not None]
        s.check(lengths and all(v == str(len(pcm) // 4) for v in lengths),
                what + ": audio length in samples", (a.get("duration_ts"), a.get("nb_frames")))
        got = c.extracted_pcm(target)
        s.check(got == pcm, what + ": the extracted sound equals the movie's, byte for byte",
                "%d bytes, want %d" % (len(got), len(pcm)))


convert(sound_movie, "sound.avi", 320, 240, 30, "25/1")
convert(odd_movie, "odd.avi", 321, 240, 20, "30000/1001")

# The same conversion again while another program holds the earlier file open: the converted file
# stays under its temporary name, and the message says where it is and how many frames it holds.
hold_open = next((a.split("=", 1)[1] for a in s.extra if a.startswith("--hold-open=")), None)
if s.check(hold_open is not None, "hold_open.exe is given"):
    held = s.path("odd.avi")
    before = open(held, "rb").read()
    holder = subprocess.Popen(["wine", hold_open, s.winpath(held)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    if s.check(holder.stdout.readline().strip() == b"held", "another program holds the earlier file open") and \
            s.check(c.start_and_accept_chooser(s, dialog), "Start into the held file"):
        box, texts = c.wait_message(s, dialog, 60)
        want = c.WRITE_FAILED + " Конвертированный файл: " + s.winpath(c.temporary(held)) + " (20 кадров)"
        s.check(texts == [want], "the message says where the converted file is", texts)
        if box is not None:
            c.close_message(s, box)
        layout = c.avi_layout(c.temporary(held))
        s.check(open(held, "rb").read() == before and layout["whole"] and layout["video"] == 20,
                "the held file is as it was; the temporary file is a whole AVI file of the 20 frames", layout)
    holder.stdin.close()
    holder.wait(timeout=60)

# Closing the dialog returns to the player.
if s.check(s.wait_foreground(dialog["hwnd"]), "the dialog is active before Alt+F4", s.probe("foreground")[1]):
    s.key("alt+F4")
    s.check(s.wait_until(lambda: c.find_window(s, "#32770", c.DIALOG_TITLE, 0) is None, 5),
            "Alt+F4 closes the dialog")
    s.check(s.wait_exit(1) is None and s.window() is not None, "the player keeps running", s.program_state())
s.finish()
