"""A conversion whose AVI file would pass 2 GiB (1280x720, 25/1, 22050 Hz 16-bit mono, 800 frames,
"Full Frames (Uncompressed)"): dialog 106 must report the size limit, never success, and the file
left behind must be a whole AVI of the frames before the limit, checked here byte by byte: the
RIFF chunks tile the file, every idx1 entry names a real chunk, every frame and its sound equal
the movie's, and ffmpeg, which nobody here wrote, decodes the first and last frames alike.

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


def check_file(s, path):
    """Walks the AVI file; returns the frame count when its structure and contents hold up."""
    if not s.check(os.path.isfile(path), "the conversion leaves an AVI file", path):
        return None
    size = os.path.getsize(path)
    s.check(size < LIMIT, "the file stays below 2 GiB", size)
    with open(path, "rb") as f:
        riff, riff_size, form = struct.unpack("<4sI4s", f.read(12))
        if not s.check((riff, form) == (b"RIFF", b"AVI ") and riff_size + 8 <= size, "a RIFF AVI chunk that lies within the file",
                       (riff, form, riff_size, size)):
            return None
        # Top-level chunks must tile the RIFF chunk exactly.
        top, at = {}, 12
        while at + 8 <= riff_size + 8:
            f.seek(at)
            cid, csize = struct.unpack("<4sI", f.read(8))
            kind = f.read(4) if cid == b"LIST" else b""
            top[cid + kind] = (at, csize)
            at += 8 + csize + (csize & 1)
        s.check(at == riff_size + 8, "the top-level chunks end where the RIFF chunk does", (at, riff_size + 8))
        if not s.check(b"LISThdrl" in top and b"LISTmovi" in top and b"idx1" in top, "hdrl, movi and idx1 are there",
                       sorted(top)):
            return None
        movi_at, movi_size = top[b"LISTmovi"]
        f.seek(top[b"LISThdrl"][0] + 12 + 8)
        micro = struct.unpack("<I", f.read(4))[0]
        s.check(micro == 1000000 // FPS, "40,000 microseconds a frame in the main header", micro)

        # Every chunk of movi in order: video and sound alternate, each equal to the movie's.
        zeros = bytes(FRAME_BYTES - ROW)
        chunks, video, audio, bad, at = {}, 0, 0, [], movi_at + 12
        while at + 8 <= movi_at + 8 + movi_size:
            f.seek(at)
            cid, csize = struct.unpack("<4sI", f.read(8))
            chunks[at - (movi_at + 8)] = (cid, csize)
            if cid[2:] in (b"db", b"dc"):
                data = f.read(csize)
                # Bottom-up rows: the movie's top row comes last.
                if csize != FRAME_BYTES or data[-ROW:] != top_row(video) or data[:-ROW] != zeros:
                    bad.append(("video", video, cid, csize))
                video += 1
            elif cid == b"01wb":
                if csize != AUDIO_BYTES or f.read(csize) != sound(audio):
                    bad.append(("audio", audio, csize))
                audio += 1
            else:
                bad.append(("chunk", cid, csize))
            at += 8 + csize + (csize & 1)
        s.check(not bad, "every chunk in movi is a frame or its sound, equal to the movie's", bad[:5])
        s.check(video == audio, "as many sound chunks as frames", (video, audio))

        idx_at, idx_size = top[b"idx1"]
        f.seek(idx_at + 8)
        entries = [struct.unpack("<4sIII", f.read(16)) for _ in range(idx_size // 16)]
        wrong = [e for e in entries if chunks.get(e[2]) != (e[0], e[3])]
        s.check(len(entries) == len(chunks) and not wrong, "every idx1 entry names a chunk of movi",
                (len(entries), len(chunks), wrong[:3]))
    return video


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
# 2 GB through the AVI file interface: a few seconds here, far more on a loaded machine.
box, texts = c.wait_message(s, dialog, 240)
s.check(texts == [c.TOO_LARGE], "the conversion ends with the size-limit message, not with success",
        texts or s.program_state())
bar = c.child(s, dialog["hwnd"], 1012)
position = c.send(s, bar["child"], c.PBM_GETPOS) if bar else None
s.check(position is not None and position < 100, "the bar stays short of 100", position)
if box is not None:
    c.close_message(s, box)

frames = check_file(s, target)
s.check(frames is not None and 700 < frames < FRAMES, "most of the movie is in the file, not all", frames)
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
