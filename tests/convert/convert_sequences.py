"""LumerinConvert.exe -f png/tga/wav and -j under Wine, from a run folder with the stand-in beside
it: every image against the movie's frame (odd sizes, sound of 8 and 16 bits, mono and stereo),
the names and the facts file, the WAV sample for sample, refusals and -y over an older sequence,
a table of batches run with -j 1 and -j 2 (the same exit code, messages and bytes), -n over whole and partial
sequences, a name outside the ANSI code page, Ctrl+C in the middle of a
sequence and of a -j batch, a disk that fills up, and the guide's ffmpeg line run on the output."""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from lumerin_e2e import utf8_locales  # noqa: E402
import convert_e2e as c  # noqa: E402

s = c.console_session("convert_sequences")
P = "LumerinConvert: "


def run(*args, timeout=120):
    proc = subprocess.run(["wine", "LumerinConvert.exe"] + list(args), cwd=s.run_dir, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout)
    text = lambda b: b.decode("cp1252", "replace").replace("\r\n", "\n")
    return proc.returncode, text(proc.stdout), text(proc.stderr)


def pcm(samples, bits, channels):
    if bits == 8:
        return bytes((i * 5 + ch * 64) & 0xFF for i in range(samples) for ch in range(channels))
    return b"".join(((i * 7 + ch * 0x4000) & 0xFFFF).to_bytes(2, "little") for i in range(samples)
                    for ch in range(channels))


def fast_frames(width, height, index):
    ramp = bytes(range(256)) * (width * 3 // 256 + 2)
    return b"".join(ramp[(index * 7 + y * 3) % 256:][:width * 3] for y in range(height))


class Movie:
    """NAME.bik in the run folder; sound (rate, bits, channels) divides evenly into the frames."""

    def __init__(self, name, width, height, frames, rate, sound=None, picture=c.frame_bytes):
        self.name, self.width, self.height, self.frames, self.rate, self.sound = name, width, height, frames, rate, sound
        self.frame_size = width * height * 3
        self.pictures = b"".join(picture(width, height, i) for i in range(frames))
        self.pcm = pcm(frames * sound[0] * rate[1] // rate[0], sound[1], sound[2]) if sound else None
        self.path = c.write_movie(s, name + ".bik", width, height, rate, self.pictures, sound, self.pcm)

    def sound_of(self, frames):
        return self.pcm if frames == self.frames else self.pcm[:len(self.pcm) // self.frames * frames]


def listing(folder):
    path = s.path(folder)
    return sorted(os.listdir(path)) if os.path.isdir(path) else None


def decoded_images(pattern):
    """The images of a sequence as ffmpeg reads them in order of their numbers, as bgr24."""
    return subprocess.run(["ffmpeg", "-v", "error", "-i", pattern, "-f", "rawvideo", "-pix_fmt", "bgr24", "-"],
                          stdout=subprocess.PIPE).stdout


def wav_data(path):
    """The data of a PCM WAV whose header sizes agree with the file, with its format; None else."""
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        b = f.read()
    if len(b) < 44 or b[:4] != b"RIFF" or b[8:16] != b"WAVEfmt " or b[36:40] != b"data":
        return None
    riff, = struct.unpack("<I", b[4:8])
    tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", b[20:36])
    data, = struct.unpack("<I", b[40:44])
    if riff + 8 != len(b) or 44 + data + (data & 1) != len(b) or tag != 1:
        return None
    return b[44:44 + data], (rate, bits, channels)


def check_sequence(folder, movie, ext, what, frames=None):
    """folder holds NAME_0000.ext... equal to the movie's first frames (all by default), NAME.wav
    with their sound and NAME.txt saying so, and nothing else."""
    frames = movie.frames if frames is None else frames
    n = movie.name
    got = decoded_images(os.path.join(s.path(folder), "%s_%%04d.%s" % (n, ext)))
    s.check(got == movie.pictures[:frames * movie.frame_size], what + ": %d images equal the frames" % frames,
            "%d bytes, want %d" % (len(got), frames * movie.frame_size))
    want = ["%s_%04d.%s" % (n, i, ext) for i in range(frames)] + [n + ".txt"] + ([n + ".wav"] if movie.sound else [])
    s.check(listing(folder) == sorted(want), what + ": the files are the images, the facts and the sound",
            listing(folder))
    if ext == "tga" and frames:
        with open(os.path.join(s.path(folder), "%s_0000.tga" % n), "rb") as f:
            head = f.read(18)
        s.check(head == bytes([0, 0, 2] + [0] * 9) + struct.pack("<HH", movie.width, movie.height) + b"\x18\x20",
                what + ": the TGA header is 24-bit, top row first", head.hex())
    if movie.sound:
        wav = wav_data(os.path.join(s.path(folder), n + ".wav"))
        s.check(wav is not None and wav[1] == movie.sound and wav[0] == movie.sound_of(frames),
                what + ": the WAV holds the sound of those frames, sample for sample",
                None if wav is None else (len(wav[0]), wav[1], len(movie.sound_of(frames))))
    facts = open(os.path.join(s.path(folder), n + ".txt")).read() if os.path.exists(
        os.path.join(s.path(folder), n + ".txt")) else ""
    g = __import__("math").gcd(*movie.rate)
    s.check("frames=%d\n" % frames in facts and "movie_frames=%d\n" % movie.frames in facts and
            "rate=%d/%d\n" % (movie.rate[0] // g, movie.rate[1] // g) in facts and
            "images=%s_%%04d.%s\n" % (n, ext) in facts, what + ": the facts file", facts)


# ---- formats, sizes and sounds ---------------------------------------------------------------------
movies = [
    Movie("odd", 33, 17, 12, (15, 2), (22050, 16, 2)),
    Movie("mono8", 64, 48, 10, (15, 1), (11025, 8, 1)),
    Movie("silent", 31, 9, 7, (25, 1)),
    Movie("mono16", 7, 5, 6, (25, 1), (8000, 16, 1)),
]
for ext in ("png", "tga"):
    for m in movies:
        got, out, err = run("-f", ext, "-d", ext, m.name + ".bik")
        s.check(got == 0 and err.startswith("%s.bik -> %s\\%s: %d frames, " % (m.name, ext, m.name, m.frames)),
                "-f %s %s: exit 0 and the done line" % (ext, m.name), (got, err))
        check_sequence(os.path.join(ext, m.name), m, ext, "-f %s %s" % (ext, m.name))
got, out, err = run("-f", "wav", "-d", "wav", "odd.bik", "mono8.bik", "mono16.bik")
s.check(got == 0 and listing("wav") == ["mono16.wav", "mono8.wav", "odd.wav"], "-f wav: one WAV a source", (got, err))
for m in (movies[0], movies[1], movies[3]):
    wav = wav_data(s.path("wav/%s.wav" % m.name))
    s.check(wav == (m.pcm, m.sound), "-f wav %s: the whole sound, sample for sample" % m.name,
            None if wav is None else (len(wav[0]), wav[1]))
got, out, err = run("-f", "wav", "-o", "silent.wav", "silent.bik")
s.check(got == 1 and P + "silent.bik: the movie has no sound; -f wav has nothing to write" in err
        and not os.path.exists(s.path("silent.wav")), "-f wav of a movie without sound: exit 1, no file", (got, err))

# ---- a frame that cannot be read (the stand-in fails frame 5 on request) ------------------------------
os.environ["LQ_BINK_FAIL_FRAME"] = "5"
got, out, err = run("-f", "png", "-d", "unread", "odd.bik")
del os.environ["LQ_BINK_FAIL_FRAME"]
s.check(got == 1 and P + "odd.bik: reading the movie failed at frame 5; the 4 images before it and their sound are kept"
        in err.split("\n"), "a frame that cannot be read: exit 1, what is kept", (got, err))
check_sequence("unread/odd", movies[0], "png", "a frame that cannot be read", frames=4)

# ---- refusals and -y ---------------------------------------------------------------------------------
got, out, err = run("-f", "png", "-d", "png", "odd.bik")
s.check(got == 2 and P + "png\\odd: holds images of odd already; -y overwrites them" in err,
        "an existing sequence is refused without -y", (got, err))
os.makedirs(s.path("lone"))
with open(s.path("lone/odd_0007.png"), "wb") as f:
    f.write(b"someone's own image")
got, out, err = run("-f", "png", "-o", "lone", "odd.bik")
s.check(got == 2 and P + "lone: holds images of odd already; -y overwrites them" in err and
        listing("lone") == ["odd_0007.png"] and open(s.path("lone/odd_0007.png"), "rb").read() == b"someone's own image",
        "any numbered image of the name is refused without -y, and left as it was", (got, err, listing("lone")))
with open(s.path("png/odd/odd_0012.png"), "wb") as f:
    f.write(b"an older, longer conversion")
shutil.copy(s.path("png/odd/odd_0012.png"), s.path("png/odd/odd_0013.png"))
os.remove(s.path("png/odd/odd.wav"))
got, out, err = run("-y", "-f", "png", "-o", "png\\odd", "odd.bik")
s.check(got == 0, "-y -o FOLDER over an older sequence: exit 0", (got, err))
check_sequence("png/odd", movies[0], "png", "-y over an older, longer sequence")
with open(s.path("afile"), "wb") as f:
    f.write(b"x")
got, out, err = run("-f", "tga", "-o", "afile", "odd.bik")
s.check(got == 2 and P + "afile: cannot make the folder: a file of that name is in the way" in err,
        "-o naming a file for images: exit 2", (got, err))

# ---- -j ------------------------------------------------------------------------------------------------
# Each batch of the table run one source after another and with -j 2: the same exit code, the same
# messages (in any order) and the same files, byte for byte.
with open(s.path("notmovie.bik"), "wb") as f:
    f.write(b"not a movie\n" * 30)
for folder in ("a", "b", "c"):
    os.makedirs(s.path(folder))
with open(s.path("a/intro.bik"), "wb") as f:
    f.write(b"a broken movie\n" * 30)
shutil.copy(s.path("mono8.bik"), s.path("b/intro.bik"))
shutil.copy(s.path("silent.bik"), s.path("c/intro.bik"))


def tree(folder):
    out = {}
    for root, _, files in os.walk(s.path(folder)):
        for name in files:
            with open(os.path.join(root, name), "rb") as f:
                out[os.path.relpath(os.path.join(root, name), s.path(folder))] = f.read()
    return out


parity = [
    # (what, the arguments but -d, exit code, lines ({d}: the -d folder), files in the folder)
    ("two failing sources among good ones", ["-f", "png", "odd.bik", "notmovie.bik", "mono8.bik", "missing.bik",
                                             "silent.bik"], 1,
     ["notmovie.bik: not a movie the Bink library can open", "missing.bik: no such file",
      "3 of 5 movies converted, 2 failed"], 12 + 1 + 1 + 10 + 1 + 1 + 7 + 1),
    # The first of two sources of one target cannot be opened: it takes no target, the second converts.
    ("one target, the first source broken", ["a\\intro.bik", "b\\intro.bik"], 1,
     ["a\\intro.bik: not a movie the Bink library can open", "1 of 2 movies converted, 1 failed"], 1),
    ("one target, both sources good", ["c\\intro.bik", "b\\intro.bik"], 2,
     ["{d}\\intro.avi: already the target of c\\intro.bik in this batch; not overwritten",
      "1 of 2 movies converted, 1 failed"], 1),
    ("one target in a sequence, the first source broken", ["-f", "tga", "a\\intro.bik", "b\\intro.bik"], 1,
     ["a\\intro.bik: not a movie the Bink library can open", "1 of 2 movies converted, 1 failed"], 10 + 1 + 1),
]
for row, (what, args, code, lines, files) in enumerate(parity):
    trees = []
    for jobs in ("1", "2"):
        d = "par%d_j%s" % (row, jobs)
        got, out, err = run("-j", jobs, "-d", d, *args)
        want = [P + line.format(d=d) for line in lines]
        seen = err.split("\n")
        s.check(got == code and all(line in seen for line in want),
                "-j %s, %s: exit %d and the messages" % (jobs, what, code), (got, err))
        trees.append(tree(d))
    s.check(len(trees[0]) == files and trees[0] == trees[1],
            "-j 2, %s: the same files, byte for byte, as -j 1" % what,
            (len(trees[0]), len(trees[1]), sorted(set(trees[0]) ^ set(trees[1]))[:5]))
j1 = tree("par0_j1")

# ---- -n: a whole sequence is kept, a partial one is converted again --------------------------------
before = tree("png/odd")
got, out, err = run("-n", "-f", "png", "-d", "png", "odd.bik")
s.check(got == 0 and err.startswith("odd.bik: skipped, png\\odd already holds its 12 frames") and
        tree("png/odd") == before, "-n over a whole sequence: skipped, exit 0, nothing touched", (got, err))
os.remove(s.path("png/odd/odd_0011.png"))
got, out, err = run("-n", "-f", "png", "-d", "png", "odd.bik")
s.check(got == 0 and err.startswith("odd.bik -> png\\odd: 12 frames, "),
        "-n over a sequence that lost an image: converted again, exit 0", (got, err))
check_sequence("png/odd", movies[0], "png", "-n over a sequence that lost an image")
got, out, err = run("-n", "-f", "wav", "-d", "wav", "odd.bik", "mono8.bik")
s.check(got == 0 and P + "0 of 2 movies converted, 2 skipped" in err.split("\n"),
        "-n -f wav over whole WAV files: both skipped", (got, err))
got, out, err = run("-j", "2", "-n", "-f", "png", "-d", "par0_j1", "odd.bik", "mono8.bik", "silent.bik")
s.check(got == 0 and P + "0 of 3 movies converted, 3 skipped" in err.split("\n") and tree("par0_j1") == j1,
        "-j 2 -n over whole sequences: the batch counts them skipped", (got, err))

# ---- a second conversion into a sequence being written --------------------------------------------
# The first takes 400 ms a frame, so that it is still writing while the second runs.
slow = Movie("slow", 16, 8, 25, (25, 1), (8000, 16, 1))
first = subprocess.Popen(["wine", "LumerinConvert.exe", "-f", "png", "-o", "busy", "slow.bik"], cwd=s.run_dir,
                         env=dict(os.environ, LQ_BINK_DECODE_MS="400"), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
# The images are written into a folder of their own beside the sequence's until the end.
held = s.wait_until(lambda: os.path.exists(s.path("busy/~slow.lumerin-part/slow_0000.png")), 60)
got, out, err = run("-y", "-f", "png", "-o", "busy", "slow.bik")
# The WAV alone of the name writes busy\slow.wav too: the same hold keeps it out.
wav_got, wav_out, wav_err = run("-y", "-f", "wav", "-o", "busy\\slow.wav", "slow.bik")
still = first.poll() is None
first_out, first_err = first.communicate(timeout=120)
s.check(held and still and got == 2 and err == P + "busy: another conversion is writing it; not touched\n",
        "a second conversion into a sequence being written: exit 2, refused (the first still writing)",
        (held, still, got, err))
s.check(wav_got == 2 and wav_err.endswith(": another conversion is writing it; not touched\n"),
        "-f wav of the name while its images are written: exit 2, refused", (wav_got, wav_err))
s.check(first.returncode == 0, "the first conversion ends as if alone", (first.returncode, first_err))
check_sequence("busy", slow, "png", "the sequence written while a second conversion was refused")

# ---- the hold: a file of the program's own name ------------------------------------------------------
# A user's slow.lock beside the sequence is never touched; a conversion killed while it writes
# holds nothing against the next one; a link under the hold's name is never written through.
os.makedirs(s.path("kill"))
with open(s.path("kill/slow.lock"), "wb") as f:
    f.write(b"the user's own slow.lock")
hold = s.path("kill/~slow.lock.lumerin-part")
first = subprocess.Popen(["wine", "LumerinConvert.exe", "-f", "png", "-o", "kill", "slow.bik"], cwd=s.run_dir,
                         env=dict(os.environ, LQ_BINK_DECODE_MS="400"), stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
started = s.wait_until(lambda: os.path.exists(s.path("kill/~slow.lumerin-part/slow_0000.png")), 60)
s.check(started and first.poll() is None and os.path.exists(hold),
        "while a sequence is written, ~slow.lock.lumerin-part holds the name", listing("kill"))
first.kill()
first.wait()
got, out, err = run("-f", "png", "-o", "kill", "slow.bik")
with open(s.path("kill/slow.lock"), "rb") as f:
    users = f.read()
s.check(got == 0 and users == b"the user's own slow.lock" and not os.path.exists(hold),
        "killed, the next run converts, leaves no hold and the user's slow.lock as it was", (got, err, users))
os.remove(s.path("kill/slow.lock"))
check_sequence("kill", slow, "png", "the sequence written after a killed run")
os.makedirs(s.path("link"))
with open(s.path("victim.txt"), "wb") as f:
    f.write(b"the user's own file")
os.symlink(s.path("victim.txt"), s.path("link/~slow.lock.lumerin-part"))
got, out, err = run("-f", "png", "-o", "link", "slow.bik")
with open(s.path("victim.txt"), "rb") as f:
    victim = f.read()
s.check(got == 2 and "cannot be written" in err and victim == b"the user's own file" and
        os.path.islink(s.path("link/~slow.lock.lumerin-part")),
        "a link under the hold's name: exit 2, the link and the file it leads to as they were", (got, err, victim))
# The same for the WAV's temporary name: a link there is not written through either.
os.remove(s.path("link/~slow.lock.lumerin-part"))
os.symlink(s.path("victim.txt"), s.path("link/~slow.wav.lumerin-part"))
got, out, err = run("-f", "wav", "-o", "link\\slow.wav", "slow.bik")
with open(s.path("victim.txt"), "rb") as f:
    victim = f.read()
s.check(got == 2 and victim == b"the user's own file" and os.path.islink(s.path("link/~slow.wav.lumerin-part")) and
        not os.path.exists(s.path("link/slow.wav")),
        "a link under the WAV's temporary name: exit 2, the link and the file it leads to as they were",
        (got, err, victim))
shutil.rmtree(s.path("link"))
os.remove(s.path("victim.txt"))

# ---- a name outside the ANSI code page (Windows-1252 here) ------------------------------------------
utf8_locales("en_US.UTF-8")
cyrillic = Movie("Вступление", 9, 7, 4, (25, 1), (8000, 16, 1))
proc = subprocess.run(["wine", "LumerinConvert.exe", "-f", "png", "-d", "Папка", "Вступление.bik"], cwd=s.run_dir,
                      env=dict(os.environ, LC_ALL="en_US.UTF-8"), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                      timeout=120)
err = proc.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
s.check(proc.returncode == 0 and err.startswith("Вступление.bik -> Папка\\Вступление: 4 frames, "),
        "-f png of a Cyrillic name under code page 1252: exit 0, the name shown in UTF-8", (proc.returncode, err))
check_sequence("Папка/Вступление", cyrillic, "png", "-f png of a Cyrillic name")
with open(s.path("Папка/Вступление/Вступление.txt"), encoding="utf-8", errors="replace") as f:
    facts = f.read()
s.check("movie=Вступление.bik\n" in facts, "the facts file names the movie as the user named it, not its short name",
        facts)

# ---- the guide's ffmpeg line ---------------------------------------------------------------------------
# 15/2 frames a second: the rate must come from the facts, not be rounded.
facts = open(s.path("png/odd/odd.txt")).read()
rate = re.search(r"^rate=(\d+/\d+)$", facts, re.M).group(1)
subprocess.run(["ffmpeg", "-v", "error", "-y", "-framerate", rate, "-i", "odd_%04d.png", "-i", "odd.wav",
                "-c:v", "ffv1", "-c:a", "flac", "odd.mkv"], cwd=s.path("png/odd"), check=False)
probe = c.ffprobe(s.path("png/odd/odd.mkv")) or []
video = [st for st in probe if st["codec_type"] == "video"]
frames = int(video[0].get("nb_read_frames", 0)) if video else 0
duration = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                           s.path("png/odd/odd.mkv")], stdout=subprocess.PIPE, text=True).stdout.strip()
s.check(frames == 12 and duration and abs(float(duration) - 12 / 7.5) <= 1 / 7.5,
        "the guide's ffmpeg line rebuilds all 12 frames, 1.6 s within a frame", (frames, duration))
s.check(c.decoded_frames(s.path("png/odd/odd.mkv")) == movies[0].pictures, "the rebuilt video's frames are the movie's")
os.remove(s.path("png/odd/odd.mkv"))

# ---- Ctrl+C ---------------------------------------------------------------------------------------------
# Long enough that the conversion cannot end while the event is on its way.
long_movie = Movie("long", 160, 120, 3000, (25, 1), (22050, 16, 2), picture=fast_frames)
shutil.copy(long_movie.path, s.path("long2.bik"))


def interrupted(args, watched, what):
    cmd = "LumerinConvert.exe " + " ".join(args)
    proc = subprocess.run(["wine", "ctrl_event.exe", s.winpath(watched), "1", "60000", cmd], cwd=s.run_dir,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=180)
    err = proc.stderr.decode("cp1252", "replace").replace("\r\n", "\n")
    s.check("ctrl_event: sent Ctrl+C" in err, what + ": the event was sent once frame 40 was there", err)
    s.check(proc.returncode == 3, what + ": exit 3", (proc.returncode, err))
    # The helper's line shares the stream with the program's: wherever it landed, it goes.
    return re.sub(r"ctrl_event: sent Ctrl\+C at \d+ bytes\n", "", err)


def stopped_at(err, source, of):
    said = re.search(r"^LumerinConvert: %s: stopped by Ctrl\+C after frame (\d+) of %d; " % (re.escape(source), of),
                     err, re.M)
    return int(said.group(1)) if said else 0


err = interrupted(["-f", "tga", "long.bik"], s.path("long/~long.lumerin-part/long_0040.tga"), "Ctrl+C")
done = stopped_at(err, "long.bik", 3000)
s.check(40 <= done < 3000, "Ctrl+C: says where it stopped, after the images the event waited for", err)
if done:
    check_sequence("long", long_movie, "tga", "Ctrl+C after frame %d" % done, frames=done)
shutil.rmtree(s.path("long"), ignore_errors=True)

err = interrupted(["-j", "2", "-f", "tga", "-d", "jstop", "long.bik", "long2.bik", "odd.bik"],
                  s.path("jstop/long/~long.lumerin-part/long_0040.tga"), "Ctrl+C in a -j 2 batch")
s.check(P + "0 of 3 movies converted, 2 stopped, 1 not started" in err.split("\n"),
        "Ctrl+C in a -j 2 batch: both running sources stop, the third is not started", err)
for name in ("long", "long2"):
    done = stopped_at(err, name + ".bik", 3000)
    if done:
        m = long_movie if name == "long" else None
        got = decoded_images(os.path.join(s.path("jstop/" + name), name + "_%04d.tga"))
        s.check(got == long_movie.pictures[:done * long_movie.frame_size],
                "Ctrl+C in a -j 2 batch: %s keeps its %d images whole" % (name, done))
        wav = wav_data(s.path("jstop/%s/%s.wav" % (name, name)))
        s.check(wav is not None and wav[0] == long_movie.sound_of(done),
                "Ctrl+C in a -j 2 batch: %s.wav holds their sound" % name)
    else:
        s.check(re.search(r"^LumerinConvert: %s\.bik: stopped by Ctrl\+C before the first frame; nothing was kept$"
                          % name, err, re.M) is not None and listing("jstop/" + name) in ([], None),
                "Ctrl+C in a -j 2 batch: %s stopped before its first frame, nothing kept" % name, err)
s.check(not os.path.exists(s.path("jstop/odd")), "Ctrl+C in a -j 2 batch: the source not started has no folder")
shutil.rmtree(s.path("jstop"), ignore_errors=True)

# ---- a disk that fills up ---------------------------------------------------------------------------------
if os.geteuid() != 0:
    s.skip_part("the full disk", "mounting a tmpfs needs root")
else:
    mount_dir = tempfile.mkdtemp(prefix="lumerin-full.")
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", mount_dir]).returncode != 0:
        s.skip_part("the full disk", "a tmpfs cannot be mounted here")
        os.rmdir(mount_dir)
    else:
        try:
            full = Movie("full", 64, 48, 200, (25, 1), (22050, 16, 2))  # 1.8 MB of images, 0.7 MB of sound
            got, out, err = run("-f", "tga", "-o", s.winpath(mount_dir), "full.bik")
            said = re.search(r"^LumerinConvert: .*: writing failed after frame (\d+) of 200: (.*); the (\d+) images "
                             r"before it and their sound are kept$", err, re.M)
            kept = int(said.group(1)) if said else 0
            s.check(got == 2 and said and 0 < kept < 200 and said.group(3) == said.group(1),
                    "a full disk: exit 2, the message says what is kept", (got, err))
            files = sorted(os.listdir(mount_dir))
            s.check(not [f for f in files if f.endswith(".part")], "a full disk: no temporary file is left", files)
            if kept:
                got_images = decoded_images(os.path.join(mount_dir, "full_%04d.tga"))
                s.check(got_images == full.pictures[:kept * full.frame_size] and
                        len([f for f in files if f.endswith(".tga")]) == kept,
                        "a full disk: the %d images kept are whole and the movie's" % kept, len(got_images))
                wav = wav_data(os.path.join(mount_dir, "full.wav"))
                s.check(wav is not None and wav[0] == full.sound_of(kept),
                        "a full disk: the WAV is valid and as long as the images",
                        None if wav is None else len(wav[0]))
        finally:
            subprocess.run(["umount", mount_dir])
            os.rmdir(mount_dir)
s.finish()
