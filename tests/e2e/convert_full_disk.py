"""A conversion onto a file system that fills up (a 4 MB tmpfs, mounted here and unmounted after):
dialog 106 must end with "Ошибка открытия потока!", never with the success message, and the AVI
file written until then must stay readable by ffprobe and ffmpeg, its frames the movie's first."""

import os
import subprocess
import tempfile

from lumerin_e2e import Session, skip
import convert_e2e as c

if os.geteuid() != 0:
    skip("mounting a tmpfs needs root")
s = Session("convert_full_disk")
width, height, frames = 320, 240, 40  # 9 MB of pictures, more than the file system holds
movie = c.make_movie(s, "big.bik", width, height, frames, (25, 1), audio_seconds=True)

mount_dir = tempfile.mkdtemp(prefix="lumerin-full.")
mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", mount_dir]).returncode == 0
if not s.check(mounted, "a 4 MB tmpfs is mounted"):
    os.rmdir(mount_dir)
    s.finish()
try:
    main = s.start(movie[0])
    dialog = c.open_dialog(s, main) if main else None
    if s.check(dialog is not None, "the panel's convert button opens dialog 106", s.program_state()):
        target = os.path.join(mount_dir, "full.avi")
        s.check(c.type_into(s, dialog["hwnd"], 1010, s.winpath(target)), "the target is typed")
        s.check(c.start_and_accept_chooser(s, dialog), "the compressor chooser appears and is accepted")
        box, texts = c.wait_message(s, dialog, 60)
        s.check(texts == [c.WRITE_FAILED], "the conversion ends with the write error, not with success", texts)
        if box is not None:
            c.close_message(s, box)

        layout = c.avi_layout(target)
        s.check(layout["whole"], "the file left is a whole AVI file by its bytes", layout)
        s.check(not os.path.exists(c.temporary(target)), "no temporary file is left", os.listdir(mount_dir))
        streams = c.ffprobe(target)
        s.check(streams is not None, "ffprobe reads the partial file", streams)
        decoded = c.decoded_frames(target)
        frame_size = width * height * 3
        count = len(decoded) // frame_size
        s.check(0 < count < frames and len(decoded) == count * frame_size and count == layout["video"],
                "some whole frames, not all, as many as the index names", "%d frames" % count)
        s.check(decoded == movie[1][:len(decoded)], "they are the movie's first frames, byte for byte")
        pcm = c.extracted_pcm(target)
        s.check(0 < len(pcm) and pcm == movie[2][:len(pcm)], "the sound so far is the movie's",
                "%d bytes" % len(pcm))
finally:
    subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
    subprocess.run(["umount", mount_dir])
    os.rmdir(mount_dir)
s.finish()
