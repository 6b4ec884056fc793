"""Writes a zip with one top folder from the given files, byte for byte the same from the same
inputs: entries in name order, one fixed time, fixed permissions, no extra fields. Text files for
Windows (.txt, .cmd) get CR LF line ends; shell scripts keep LF and are executable.
   make_zip.py ZIP TOP_FOLDER UNIX_TIME FILE..."""

import os
import sys
import time
import zipfile


def entry_bytes(path):
    data = open(path, "rb").read()
    if path.endswith((".txt", ".cmd")):
        data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    return data


def main():
    target, top, stamp, files = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
    # Zip times are local calendar fields from 1980 on; UTC keeps them independent of the machine.
    date_time = time.gmtime(max(stamp, 315532800))[:6]
    names = sorted(files, key=os.path.basename)
    if len({os.path.basename(f) for f in names}) != len(names):
        sys.exit("make_zip.py: two files with one name")
    partial = target + ".part"
    with zipfile.ZipFile(partial, "w") as zf:
        folder = zipfile.ZipInfo(top + "/", date_time)
        folder.create_system = 3
        folder.external_attr = (0o40755 << 16) | 0x10
        zf.writestr(folder, b"")
        for path in names:
            info = zipfile.ZipInfo(top + "/" + os.path.basename(path), date_time)
            info.create_system = 3
            mode = 0o755 if path.endswith((".sh", ".exe")) else 0o644
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            zf.writestr(info, entry_bytes(path), compresslevel=9)
    os.replace(partial, target)


main()
