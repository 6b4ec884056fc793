"""Helpers for the conversion checks: movies with sound made with mkmovie, driving dialog 106 and
the platform's compressor chooser, and reading the AVI files back with ffprobe and ffmpeg."""

import json
import os
import shutil
import subprocess
import sys

from lumerin_e2e import Session

DIALOG_TITLE = "bik -> avi"
CHOOSER_TITLE = "Выбор и настройка видеокодека"
SUCCESS = "Успешно завершено!"
WRITE_FAILED = "Ошибка открытия потока!"
TOO_LARGE = "Превышен предельный размер avi файла!"
EARLIER_KEPT = "Прежний avi файл не изменён!"
STOPPED_EARLIER_KEPT = "Конвертация остановлена. " + EARLIER_KEPT
WM_GETTEXTLENGTH, PBM_GETPOS = 0x000E, 0x0408
SAMPLE_RATE, CHANNELS = 22050, 2


def temporary(target):
    """The temporary file a conversion writes beside target until it ends (short names only)."""
    folder, name = os.path.split(target)
    return os.path.join(folder, "~" + name + ".lumerin-part")
def console_session(name):
    """The session of a LumerinConvert scenario: LumerinConvert.exe and ctrl_event.exe (given as
    --ctrl-event=PATH) in its run folder, and one server and desktop for the whole run (ended with
    the session's prefix), started with no streams of ours: a desktop started by a run of the
    program would hold that run's pipes open after it ends."""
    s = Session(name)
    ctrl_event = next((a.split("=", 1)[1] for a in s.extra if a.startswith("--ctrl-event=")), None)
    if ctrl_event is None:
        sys.exit("%s: --ctrl-event=PATH of ctrl_event.exe is needed" % name)
    shutil.copy(os.path.join(s.args.bin, "LumerinConvert.exe"), s.run_dir)
    shutil.copy(ctrl_event, s.run_dir)
    subprocess.run(["wineserver", "-p"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wine", "cmd", "/c", "exit"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return s


def frame_bytes(width, height, index):
    """bgr24 bytes of frame `index`: every row and every channel differ, so that a missing flip,
    a channel swap or sheared rows change the bytes."""
    rows = []
    for y in range(height):
        base = (index * 37 + y * 5) & 0xFF
        row = bytearray(width * 3)
        for x in range(width):
            row[x * 3] = (base + x) & 0xFF
            row[x * 3 + 1] = (base * 3 + x // 4) & 0xFF
            row[x * 3 + 2] = (255 - base + (x & 7)) & 0xFF
        rows.append(bytes(row))
    return b"".join(rows)


def pcm_bytes(samples):
    """16-bit stereo PCM with a different value in every sample and channel."""
    out = bytearray(samples * 4)
    for i in range(samples):
        left, right = (i * 7) & 0xFFFF, (0x8000 + i * 13) & 0xFFFF
        out[i * 4:i * 4 + 4] = bytes((left & 0xFF, left >> 8, right & 0xFF, right >> 8))
    return bytes(out)


def write_movie(s, name, width, height, rate, pictures, sound=None, pcm=None):
    """NAME in the run folder from bgr24 pictures and, with sound (sample rate, bits, channels),
    the PCM bytes; the raw files mkmovie reads go again. Returns the path."""
    path = s.path(name)
    with open(path + ".bgr", "wb") as f:
        f.write(pictures)
    cmd = [s.args.mkmovie, "-o", path, "-s", "%dx%d" % (width, height), "-r", "%d/%d" % rate, "-f", path + ".bgr"]
    if sound:
        with open(path + ".pcm", "wb") as f:
            f.write(pcm)
        cmd += ["-a", path + ".pcm", "-R", str(sound[0]), "-b", str(sound[1]), "-c", str(sound[2])]
    subprocess.run(cmd, check=True)
    os.remove(path + ".bgr")
    if sound:
        os.remove(path + ".pcm")
    return path


def make_movie(s, name, width, height, frames, rate, audio_seconds=None, picture=frame_bytes):
    """NAME.bik in the run folder; returns (path, frames as bytes, PCM bytes or None). With sound
    the PCM is exactly frames / fps seconds, so every frame carries its share. picture(width,
    height, index) gives each frame's bgr24 bytes."""
    pictures = b"".join(picture(width, height, i) for i in range(frames))
    pcm = pcm_bytes(frames * SAMPLE_RATE * rate[1] // rate[0]) if audio_seconds else None
    path = write_movie(s, name, width, height, rate, pictures, (SAMPLE_RATE, 16, CHANNELS) if pcm else None, pcm)
    return path, pictures, pcm


def find_window(s, cls, title, timeout):
    """The first visible top-level window of that class and exact title, polled for timeout s."""
    def look():
        for w in s.windows():
            if w["class"] == cls and w["title"] == title:
                return w
        return None
    return s.wait_until(look, timeout)


def child(s, hwnd, cid):
    return next((c for c in s.children(hwnd) if c["id"] == cid), None)


def click_child(s, hwnd, cid):
    c = child(s, hwnd, cid)
    if c is None:
        return False
    l, t, r, b = c["rect"]
    s.click((l + r) // 2, (t + b) // 2)
    return True


def has_focus(s, hwnd, child_hwnd):
    gui = s.gui(hwnd)
    return gui is not None and int(gui["focus"], 16) == int(child_hwnd, 16)


def type_into(s, hwnd, cid, text):
    """Replaces the text of edit control cid with text, typed as a user would, once the control
    has the keyboard; returns whether the control then holds text of that length."""
    edit = child(s, hwnd, cid)
    if edit is None or not click_child(s, hwnd, cid):
        return False
    if not s.wait_until(lambda: has_focus(s, hwnd, edit["child"]), 5):
        print("type_into: control %d never got the keyboard" % cid)
        return False
    s.key("End", "shift+Home", "BackSpace")
    s.xdotool("type", "--delay", 15, text)
    return bool(s.wait_until(lambda: send(s, edit["child"], WM_GETTEXTLENGTH) == len(text), 5))


def open_dialog(s, main):
    """Clicks the control panel's convert button; returns dialog 106's window or None."""
    def find_panel():
        return next((w for w in s.windows() if w["class"] == "#32770" and w["title"] == ""
                     and int(w["owner"], 16) == int(main["hwnd"], 16)), None)
    panel = s.wait_until(find_panel, 3)
    if panel is None:
        # The panel shows after a left click on the picture.
        l, t, r, b = (int(v) for v in main["client"].split(","))
        s.click((l + r) // 2, (t + b) // 2)
        panel = s.wait_until(find_panel, 5)
    if panel is None or not click_child(s, panel["hwnd"], 1007):
        return None
    return find_window(s, "#32770", DIALOG_TITLE, 10)


def send(s, hwnd, message, wparam=0, lparam=0):
    """SendMessage from outside the program; the result, or None when it failed."""
    status, values, _ = s.probe("send", hwnd, message, wparam, lparam)
    return int(values["result"]) if status == 0 and "result" in values else None


def start_and_accept_chooser(s, dialog):
    """Start, then accept the compressor chooser as it opens ("Full Frames (Uncompressed)" is
    selected first). Returns False when the chooser did not appear or did not close."""
    click_child(s, dialog["hwnd"], 1014)
    chooser = find_window(s, "#32770", CHOOSER_TITLE, 10)
    if chooser is None:
        print("start_and_accept_chooser: no chooser; %s" % s.program_state())
        return False
    ok = next((c for c in s.children(chooser["hwnd"]) if c["text"] == "OK"), None)
    if ok is None:
        return False
    l, t, r, b = ok["rect"]
    s.click((l + r) // 2, (t + b) // 2)
    return bool(s.wait_until(lambda: all(w["hwnd"] != chooser["hwnd"] for w in s.windows()), 10))


def wait_message(s, dialog, timeout):
    """The next message box (empty caption) owned by dialog: (window, its static texts), or
    (None, [])."""
    def look():
        for w in s.windows():
            if w["class"] == "#32770" and w["title"] == "" and int(w["owner"], 16) == int(dialog["hwnd"], 16):
                texts = [c["text"] for c in s.children(w["hwnd"]) if c["class"].lower() == "static" and c["text"]]
                if any(texts):
                    return w, texts
        return None
    found = s.wait_until(look, timeout, interval=0.2)
    return found if found else (None, [])


def program_message(s, timeout):
    """The next message box of the program, whoever owns it (the dialog may be gone): a visible
    window of the program with an empty caption, a static text and an OK button; (window,
    texts) or (None, [])."""
    def look():
        for w in s.own_windows():
            if w["class"] != "#32770" or w["title"] != "":
                continue
            kids = s.children(w["hwnd"])
            texts = [c["text"] for c in kids if c["class"].lower() == "static" and c["text"]]
            if texts and any(c["class"].lower() == "button" and c["text"] == "OK" for c in kids):
                return w, texts
        return None
    found = s.wait_until(look, timeout, interval=0.2)
    return found if found else (None, [])


def wait_enabled(s, hwnd, cid, timeout=10):
    """Waits until control cid of hwnd is enabled; whether it is."""
    return bool(s.wait_until(lambda: (child(s, hwnd, cid) or {}).get("enabled") == "1", timeout))


def close_message(s, box):
    ok = next((c for c in s.children(box["hwnd"]) if c["class"].lower() == "button"), None)
    if ok is not None:
        l, t, r, b = ok["rect"]
        s.click((l + r) // 2, (t + b) // 2)
    return s.wait_until(lambda: all(w["hwnd"] != box["hwnd"] for w in s.windows()), 3)


def ffprobe(path, count_frames=True):
    """The streams of the file; without count_frames as its headers describe them, without
    reading the frames. None when ffprobe cannot read the file."""
    out = subprocess.run(["ffprobe", "-v", "error", "-show_streams"] + (["-count_frames"] if count_frames else []) +
                         ["-of", "json", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if out.returncode != 0:
        return None
    return json.loads(out.stdout)["streams"]


def decoded_frames(path):
    """The video as ffmpeg decodes it: bgr24, top row first."""
    return subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-f", "rawvideo", "-pix_fmt",
                           "bgr24", "-"], stdout=subprocess.PIPE).stdout


def extracted_pcm(path, bits=16):
    return subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-f", "u8" if bits == 8 else "s16le",
                           "-"], stdout=subprocess.PIPE).stdout


def avi_layout(path):
    """An AVI file judged from its own bytes, apart from the program's own check: whole when the RIFF
    chunk ends inside the file with at most 64 zero bytes after it, LIST movi and idx1 lie inside it
    and every index entry names a chunk inside movi. {"whole": bool, "video": index entries of
    stream 0's video, "entries": all entries, "why": what is wrong}."""
    import struct
    data = open(path, "rb").read() if os.path.exists(path) else b""
    out = {"whole": False, "video": 0, "entries": 0, "why": ""}
    if len(data) < 12 or data[:4] != b"RIFF" or data[8:12] != b"AVI ":
        out["why"] = "no RIFF AVI header"
        return out
    riff_end = 8 + struct.unpack_from("<I", data, 4)[0]
    rest = data[riff_end:]
    if riff_end > len(data) or len(rest) > 64 or rest.strip(b"\0"):
        out["why"] = "RIFF ends at %d in a file of %d bytes" % (riff_end, len(data))
        return out
    at, movi, idx1 = 12, None, None
    while at + 8 <= riff_end:
        cid, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        if at + 8 + size > riff_end:
            out["why"] = "chunk %r at %d runs past the RIFF chunk" % (cid, at)
            return out
        if cid == b"LIST" and data[at + 8:at + 12] == b"movi":
            movi = (at + 8, at + 8 + size)
        elif cid == b"idx1":
            idx1 = (at + 8, size)
        at += 8 + size + (size & 1)
    if movi is None or idx1 is None or idx1[1] % 16:
        out["why"] = "movi %r, idx1 %r" % (movi, idx1)
        return out
    for i in range(idx1[1] // 16):
        cid, _, offset, size = struct.unpack_from("<4sIII", data, idx1[0] + 16 * i)
        if movi[0] + offset + 8 + size > movi[1] or data[movi[0] + offset:movi[0] + offset + 4] != cid:
            out["why"] = "index entry %d (%r) is not a chunk of movi" % (i, cid)
            return out
        out["entries"] += 1
        out["video"] += cid[:2] == b"00" and cid[2:3] == b"d"
    out["whole"] = True
    return out


def opendml_layout(path):
    """An AVI 2.0 file judged from its own bytes, apart from the program's own check: whole when
    RIFF 'AVI ' and the RIFF 'AVIX' chunks after it tile the file, each stream's super index lists
    one standard index a RIFF chunk and every entry of those names a chunk of that stream with its
    size. {"whole": bool, "riffs": RIFF chunks, "video": video entries, "dmlh": the total frame
    count in the header, "why": what is wrong}."""
    import mmap
    import struct
    data = b""
    if os.path.exists(path) and os.path.getsize(path) > 0:
        # Mapped, not read: the file may be larger than the memory.
        with open(path, "rb") as f:
            data = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    out = {"whole": False, "riffs": 0, "video": 0, "dmlh": None, "why": ""}
    at, riffs = 0, []
    while at + 12 <= len(data):
        cid, size, form = struct.unpack_from("<4sI4s", data, at)
        if cid != b"RIFF" or form != (b"AVI " if not riffs else b"AVIX") or at + 8 + size > len(data):
            out["why"] = "no whole RIFF chunk at %d: %r %r %d" % (at, cid, form, size)
            return out
        riffs.append(at)
        at += 8 + size + (size & 1)
    out["riffs"] = len(riffs)
    if not riffs or at != len(data):
        out["why"] = "the RIFF chunks end at %d in a file of %d bytes" % (at, len(data))
        return out
    dmlh = data.find(b"dmlh", 0, 65536)
    out["dmlh"] = struct.unpack_from("<I", data, dmlh + 8)[0] if dmlh > 0 else None
    stream, at = 0, 0
    while True:
        at = data.find(b"indx", at + 1, 65536)
        if at < 0:
            break
        in_use = struct.unpack_from("<I", data, at + 12)[0]
        if in_use != len(riffs):
            out["why"] = "stream %d's super index lists %d RIFF chunks of %d" % (stream, in_use, len(riffs))
            return out
        for i in range(in_use):
            ix, ix_size, _ = struct.unpack_from("<QII", data, at + 32 + 16 * i)
            if data[ix:ix + 4] != b"ix%02d" % stream or ix_size != 8 + struct.unpack_from("<I", data, ix + 4)[0]:
                out["why"] = "super index entry %d of stream %d is no standard index" % (i, stream)
                return out
            entries, chunk_id, base = struct.unpack_from("<I4sQ", data, ix + 12)
            for e in range(entries):
                offset, size = struct.unpack_from("<II", data, ix + 32 + 8 * e)
                where = base + offset
                if data[where - 8:where - 4] != chunk_id or struct.unpack_from("<I", data, where - 4)[0] != size & 0x7FFFFFFF:
                    out["why"] = "entry %d of %r in RIFF chunk %d is not its chunk" % (e, chunk_id, i)
                    return out
                out["video"] += stream == 0
        stream += 1
    out["whole"] = stream > 0 and out["dmlh"] == out["video"]
    if not out["whole"]:
        out["why"] = "%d streams, dmlh %r for %d frames" % (stream, out["dmlh"], out["video"])
    return out
