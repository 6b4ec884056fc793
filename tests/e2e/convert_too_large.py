"""A conversion whose AVI file passes 2 GiB (1280x720, 25/1, 22050 Hz 16-bit mono, 800 frames,
"Full Frames (Uncompressed)"), which the AVI file interface cannot write: dialog 106 writes it as
AVI 2.0 and reports success, and the file holds the whole movie: its RIFF chunks tile the file,
every standard index entry names a chunk of its stream, the headers count every frame and all the
sound, and ffmpeg, which nobody here wrote, decodes the first and last frames as the movie's.

The movie is written sparse (only each frame's top row and its sound are data), so it takes a few
megabytes of disk; the AVI file takes about 2.1 GB for a few seconds and goes with the run folder."""

import os
import struct
import subprocess

from lumerin_e2e import Session, skip
import convert_e2e as c

WIDTH, HEIGHT, FRAMES, FPS = 1280, 720, 800, 25
FRAME_BYTES = WIDTH * HEIGHT * 3
ROW = WIDTH * 3
AUDIO_BYTES = 22050 // FPS * 2  # one frame's 16-bit mono sound
LIMIT = 2 ** 31
NEEDED = 2 * LIMIT + (256 << 20)  # the AVI file, the page cache's dirty pages aside, with room to spare


def top_row(index):
    return bytes(((index * 7 + x) % 251) + 1 for x in range(ROW))


def sound(index):
    return bytes(((index * 11 + i) % 253) + 1 for i in range(AUDIO_BYTES))


def write_sparse_movie(path):
    """The stand-in's container (docs/movie-container.md) with holes where the pixels are 0."""
    with open(path, "wb") as f:
        f.write(b"LQMV" + struct.pack("<7I2H4x", 1, WIDTH, HEIGHT, FRAMES, FPS, 1, 22050, 16, 1))
        for i in range(FRAMES):
            at = 40 + i * (FRAME_BYTES + AUDIO_BYTES)
            f.seek(at)
            f.write(top_row(i))
            f.seek(at + FRAME_BYTES)
            f.write(sound(i))
        f.write(struct.pack("<%dI" % FRAMES, *([AUDIO_BYTES] * FRAMES)))


s = Session("convert_too_large")
run_dir = s.path("")
free = os.statvfs(run_dir).f_bavail * os.statvfs(run_dir).f_frsize
if free < NEEDED:
    s._clean_up()
    skip("%s has %.1f GB free; the crossing of 2 GiB needs %.1f GB" % (run_dir, free / 1e9, NEEDED / 1e9))

movie = s.path("long.bik")
write_sparse_movie(movie)
target = s.path("long.avi")
# Started without the movie: a window of 1280x720 would put the control panel below the screen.
main = s.start()
dialog = c.open_dialog(s, main) if main else None
if not s.check(dialog is not None, "the panel's convert button opens dialog 106", s.program_state()):
    s.finish()
# Start is clicked only on the paths typed; without the chooser accepted no conversion runs.
if not (s.check(c.type_into(s, dialog["hwnd"], 1009, s.winpath(movie)) and
                c.type_into(s, dialog["hwnd"], 1010, s.winpath(target)),
                "the paths are typed into the dialog", s.program_state()) and
        s.check(c.start_and_accept_chooser(s, dialog), "the compressor chooser appears and is accepted",
                s.program_state())):
    s.finish()
# 2.2 GB: a few seconds here, far more on a loaded machine.
box, texts = c.wait_message(s, dialog, 240)
s.check(texts == [c.SUCCESS], "the conversion ends with success, not with the size-limit message",
        texts or s.program_state())
bar = c.child(s, dialog["hwnd"], 1012)
position = c.send(s, bar["child"], c.PBM_GETPOS) if bar else None
s.check(position == 100, "the bar reaches 100", position)
if box is not None:
    c.close_message(s, box)

layout = c.opendml_layout(target)
s.check(layout["whole"] and layout["riffs"] >= 3, "a whole AVI 2.0 file, past 2 GiB in several RIFF chunks", layout)
s.check(os.path.getsize(target) > LIMIT if os.path.exists(target) else False, "the file passes 2 GiB",
        os.path.getsize(target) if os.path.exists(target) else None)
frames = layout["video"]
s.check(frames == FRAMES, "every frame of the movie is in the file", frames)
streams = c.ffprobe(target, count_frames=False) or []
lengths = {st["codec_type"]: (st.get("nb_frames"), st.get("duration_ts")) for st in streams}
s.check(lengths.get("video", (None,))[0] == str(frames), "the video stream's length is the frames written",
        lengths)
s.check(frames is not None and lengths.get("audio", (None,))[0] == str(frames * AUDIO_BYTES // 2),
        "the sound is as long as the frames", lengths)
if frames:
    # ffmpeg's own reading of the first and the last frame.
    picked = subprocess.run(["ffmpeg", "-v", "error", "-i", target, "-map", "0:v", "-vf",
                             "select='eq(n\\,0)+eq(n\\,%d)'" % (frames - 1), "-fps_mode", "passthrough",
                             "-f", "rawvideo", "-pix_fmt", "bgr24", "-"], stdout=subprocess.PIPE).stdout
    expected = b"".join(top_row(i) + bytes(FRAME_BYTES - ROW) for i in (0, frames - 1))
    s.check(picked == expected, "ffmpeg decodes the first and the last frame as the movie's",
            "%d bytes, want %d" % (len(picked), len(expected)))
if os.path.exists(target):
    os.remove(target)
s.finish()
