"""The release package as a user gets it: scripts/package.sh writes the zip (twice, with the
programs linked anew in between: the same bytes) and its SHA256SUMS; the zip holds exactly the
listed files; the programs' PE facts (imports, no debug data or symbols, manifests, version
resources) and a notice for every library their link maps show; the guide's and CHANGES.txt's
checkable claims; then, unpacked into a fresh folder and a fresh Wine prefix: Quillet.exe against
the native decoder, the guide's batch file, associate.cmd, a movie opened through the
association, unassociate.cmd, and lumerin-wine.sh.
Run inside scripts/winenv.sh:
    package_test.py --bin DIR --tools DIR --standin DLL --mkmovie PROGRAM --source DIR --native-bin DIR"""

import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from lumerin_e2e import Session, frame_shown, movie_fit_problem, rect, use_russian_locale  # noqa: E402
from link_facts import static_libraries  # noqa: E402
from pe_facts import Pe, string_table, version_info  # noqa: E402

# The interface's code page, and Cyrillic file names intact.
use_russian_locale()
s = Session("package")
args = dict(zip(s.extra[0::2], s.extra[1::2]))
source, native_bin = args["--source"], args["--native-bin"]
work = s.path("work")
os.makedirs(work)
# lumerin-wine.sh may make a locale in the user's cache: never the real user's.
os.environ["XDG_CACHE_HOME"] = os.path.join(work, "cache")

USER_FILES = ["README.txt", "CHANGES.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "associate.cmd", "unassociate.cmd", "lumerin-wine.sh"]
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "msvcrt.dll",
               "comctl32.dll", "comdlg32.dll", "ddraw.dll", "winmm.dll", "avifil32.dll", "msvfw32.dll",
               "ole32.dll", "shlwapi.dll"}
SUPPORTED_OS = {"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}
deliverables = [line.strip() for line in open(os.path.join(source, "release", "deliverables.txt"))
                if line.strip() and not line.startswith("#")]
version = re.search(r'#define LUMERIN_VERSION_TEXT "([0-9.]+)"',
                    open(os.path.join(source, "version", "Version.h")).read()).group(1)
top = "Lumerin-%s" % version


def run(cmd, **kw):
    """Runs a command, output and errors together."""
    return subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=kw.pop("timeout", 300), **kw)


def wine(*cmd, cwd=None, timeout=60):
    out = run(["wine"] + list(cmd), cwd=cwd, timeout=timeout)
    # Console output is in the OEM code page of the Russian locale.
    return out.returncode, out.stdout.decode("cp866", "replace").replace("\r\n", "\n")


# ---- the zip -------------------------------------------------------------------------------------

def package(out):
    got = run(["bash", os.path.join(source, "scripts", "package.sh"), "--out", out], timeout=600)
    zip_path = os.path.join(out, "Lumerin-%s-win32.zip" % version)
    if not s.check(got.returncode == 0 and os.path.isfile(zip_path), "package.sh writes " + os.path.basename(zip_path),
                   got.stdout.decode(errors="replace")[-2000:]):
        s.finish()
    return zip_path


first = package(os.path.join(work, "dist1"))
# The programs linked anew (under package.sh's own lock): time stamps or paths would show here.
subprocess.run(["flock", os.path.join(source, "build", ".release.lock"), "sh", "-c",
                "rm -f " + " ".join("'%s'" % os.path.join(source, "build", "release", "bin", d) for d in deliverables)],
               check=True)
second = package(os.path.join(work, "dist2"))
s.check(open(first, "rb").read() == open(second, "rb").read(), "the zip is the same bytes after the programs are linked again")
sums = os.path.join(os.path.dirname(first), "SHA256SUMS")
listed = open(sums).read() if os.path.isfile(sums) else ""
verified = run(["sha256sum", "-c", "SHA256SUMS"], cwd=os.path.dirname(first))
s.check(listed == "%s  %s\n" % (hashlib.sha256(open(first, "rb").read()).hexdigest(), os.path.basename(first))
        and verified.returncode == 0, "SHA256SUMS beside the zip names it with its hash", (listed, verified.stdout))

with zipfile.ZipFile(first) as zf:
    names = zf.namelist()
    expected = [top + "/"] + sorted(["%s/%s" % (top, f) for f in deliverables + USER_FILES])
    s.check(sorted(names) == sorted(expected), "the zip holds exactly the programs and the user's files in " + top,
            names)
    s.check(len({(i.date_time, i.external_attr >> 16) for i in zf.infolist() if not i.filename.endswith(".sh")
                 and not i.filename.endswith("/") and not i.filename.endswith(".exe")}) == 1,
            "one time and one mode for the text files", [(i.filename, i.date_time) for i in zf.infolist()])
    for script in ("associate.cmd", "unassociate.cmd", "README.txt", "CHANGES.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"):
        data = zf.read("%s/%s" % (top, script))
        s.check(data.count(b"\n") > 0 and data.count(b"\n") == data.count(b"\r\n"), script + " has CR LF line ends")
    unpacked_parent = os.path.join(work, "Игры & Co (x86)")
    zf.extractall(unpacked_parent)
folder = os.path.join(unpacked_parent, top)

# ---- PE facts of the programs in the zip -----------------------------------------------------------

copyright_line = next(line.strip() for line in open(os.path.join(source, "release", "LICENSE.txt"))
                      if line.startswith("Copyright"))
descriptions = {}

for exe in deliverables:
    path = os.path.join(folder, exe)
    dump = run(["i686-w64-mingw32-objdump", "-p", path], env=dict(os.environ, LC_ALL="C")).stdout.decode()
    imports = {m.lower() for m in re.findall(r"DLL Name: (\S+)", dump)}
    s.check(imports and imports <= SYSTEM_DLLS | {"binkw32.dll"}, exe + ": imports only system DLLs and binkw32.dll",
            sorted(imports))
    pe = Pe(open(path, "rb").read())
    sections = [sec[0] for sec in pe.sections]
    s.check(not [n for n in sections if n.startswith((".debug", ".zdebug", "/"))], exe + ": no debug sections", sections)
    s.check(pe.directories[6] == (0, 0), exe + ": no debug directory", pe.directories[6])
    s.check(pe.symbol_count == 0 and pe.symbol_table == 0, exe + ": stripped of symbols",
            (pe.symbol_table, pe.symbol_count))
    s.check(pe.timestamp == 0, exe + ": no link time in the header", pe.timestamp)

    manifest = pe.resource(24, 1)
    if s.check(manifest is not None, exe + ": has manifest 1"):
        root = ET.fromstring(manifest)
        ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3",
              "c": "urn:schemas-microsoft-com:compatibility.v1",
              "ws": "http://schemas.microsoft.com/SMI/2005/WindowsSettings"}
        levels = [e.get("level") for e in root.iterfind(".//v3:requestedExecutionLevel", ns)]
        s.check(levels == ["asInvoker"], exe + ": manifest asks for asInvoker", levels)
        oses = {e.get("Id") for e in root.iterfind(".//c:supportedOS", ns)}
        s.check(oses == SUPPORTED_OS, exe + ": supportedOS from Vista to 10/11", sorted(oses))
        identity = root.find("v1:assemblyIdentity", ns)
        s.check(identity is not None and identity.get("version") == version, exe + ": manifest version " + version,
                identity.attrib if identity is not None else None)
        dpi = [e.text for e in root.iterfind(".//v3:windowsSettings/ws:dpiAware", ns)]
        controls = [e.get("version") for e in root.iterfind(".//v1:dependentAssembly/v1:assemblyIdentity", ns)
                    if e.get("name") == "Microsoft.Windows.Common-Controls"]
        if exe == "Lumerin.exe":
            s.check(dpi == ["true"], exe + ": system DPI aware", dpi)
            s.check(controls == ["6.0.0.0"], exe + ": Common Controls 6", controls)

    blob = pe.resource(16, 1)
    if s.check(blob is not None, exe + ": has version resource 1"):
        fixed, strings = version_info(blob)
        name = exe[:-4]
        s.check(fixed == (version, version), exe + ": file and product version " + version, fixed)
        s.check((strings.get("FileVersion"), strings.get("ProductVersion"), strings.get("OriginalFilename"))
                == (version, version, exe), exe + ": version strings", strings)
        s.check((strings.get("CompanyName"), strings.get("ProductName"), strings.get("LegalCopyright"))
                == ("Lumerin", "Lumerin", copyright_line), exe + ": company, product and copyright", strings)
        descriptions[exe] = strings.get("FileDescription")
    if exe == "Lumerin.exe":
        about = pe.resource(5, 103)
        s.check(about is not None and ("Lumerin Version " + version).encode("utf-16-le") in about,
                exe + ": the About box reads Lumerin Version " + version)
s.check(len(set(descriptions.values()) - {None, ""}) == len(deliverables),
        "a file description of its own for each program", descriptions)

# ---- notices of what the programs hold of other people's code -----------------------------------------

def plain_words(text):
    """Text without Debian's paragraph dots, C comments' stars and line breaks, for comparing."""
    lines = [re.sub(r"^\*+\s?", "", line.strip()) for line in text.splitlines()]
    return " ".join(" ".join(line for line in lines if line != ".").split())


bar = "=" * 78
pieces = open(os.path.join(folder, "THIRD-PARTY-NOTICES.txt"), encoding="utf-8").read().split(bar + "\n")
sections = []
for header, body in zip(pieces[1::2], pieces[2::2]):
    lines = header.splitlines()
    fields = dict(line.split(": ", 1) for line in lines[1:] if ": " in line)
    sections.append((lines[0], fields.get("Linked from", "").split(), fields.get("Notices from", "").split(" ")[0], body))
covered = {name for _, linked, _, _ in sections for name in linked}
# A header's code compiled in shows in no link map.
s.check("stb_image_write.h" in covered, "a notice for stb_image_write, whose header LumerinConvert compiles in",
        sorted(covered))
for exe in deliverables:
    link_map = os.path.join(source, "build", "release", "linkmaps", exe + ".map")
    held = static_libraries(open(link_map).read()) if os.path.isfile(link_map) else {}
    s.check(held and not set(held) - covered, exe + ": a notice for every library it is linked with",
            "linked %s; without a notice %s" % (sorted(held), sorted(set(held) - covered)))
for title, _, origin, body in sections:
    known = plain_words(open(origin, encoding="utf-8", errors="replace").read()) if os.path.isfile(origin) else ""
    strange = [p[:80] for p in body.split("\n\n") if p.strip() and plain_words(p) not in known]
    s.check(known and not strange, "notices of %s: word for word from %s" % (title, origin), strange)

# ---- Quillet.exe from the unpacked folder -------------------------------------------------------------

jam = os.path.join(work, "intro.jam")
run([os.path.join(native_bin, "mkjam"), "--width", "64", "--height", "40", "--frames", "8", "--palette-every", "3",
     "--seed", "9", jam], check=True)
for option in ([], ["/24"]):
    label = "Quillet.exe %s" % (" ".join(option) or "8-bit")
    native_dir, win_dir = os.path.join(work, "n%d" % len(option)), os.path.join(work, "w%d" % len(option))
    os.makedirs(native_dir)
    os.makedirs(win_dir)
    run([os.path.join(native_bin, "Quillet"), jam] + option, cwd=native_dir, check=True)
    code, out = wine(os.path.join(folder, "Quillet.exe"), s.winpath(jam), *option, cwd=win_dir)
    native_files, win_files = sorted(os.listdir(native_dir)), sorted(os.listdir(win_dir))
    s.check(code == 0 and "Frames decoded: 8" in out, label + ": decodes the file", (code, out[-300:]))
    progress = [line for line in out.split("\n") if "Decoding frame" in line]
    # Captured, not a console: a line at most once a second, the first and the last for certain.
    progress = [line.rstrip("\r") for line in progress]
    s.check(len(progress) >= 2 and progress[0] == "Decoding frame 1/8" and progress[-1] == "Decoding frame 8/8"
            and all(line.count("Decoding frame") == 1 for line in progress),
            label + ": off a console the progress is lines, the last frame's among them", progress)
    s.check(len(win_files) == 8 and win_files == native_files and all(
        open(os.path.join(native_dir, f), "rb").read() == open(os.path.join(win_dir, f), "rb").read()
        for f in win_files), label + ": the same images as the native build", win_files)

# ---- the guide and the list of changes --------------------------------------------------------------

# Notepad before Windows 10 1903 reads a file without a byte order mark in the ANSI code page.
for name in ("README.txt", "CHANGES.txt"):
    head = open(os.path.join(folder, name), "rb").read(3)
    s.check(head == b"\xef\xbb\xbf", name + " starts with the UTF-8 byte order mark", head)
guide = open(os.path.join(folder, "README.txt"), encoding="utf-8-sig").read().replace("\r\n", "\n")
changes = open(os.path.join(folder, "CHANGES.txt"), encoding="utf-8-sig").read().replace("\r\n", "\n")
versions = re.findall(r"^(\d+(?:\.\d+)+)\n-+\n", changes, re.M)
s.check(versions[:1] == [version] and len(set(versions)) == len(versions),
        "CHANGES.txt: one section a version, this one first", versions)
decimal = re.findall(r"\b\d[\d,. ]*\s?(?:[kKMGT]B)\b", guide + open(os.path.join(source, "README.md")).read())
s.check(not decimal, "the guide and the README give sizes in binary units (KiB, MiB, GiB)", decimal)

# The compressor chooser's Russian name, as the prefix's msvfw32.dll holds it beside the English one.
msvfw = Pe(open(os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "system32", "msvfw32.dll"), "rb").read())
tables = {key: string_table(blob) for key, blob in msvfw.resources.items() if key[0] == 6}
full_frames = [(key, i) for key, table in tables.items() for i, text in enumerate(table)
               if key[2] == 0x409 and text == "Full Frames (Uncompressed)"]
russian = [tables.get((6, key[1], 0x19), [""] * 16)[i] for key, i in full_frames]
s.check(russian and russian[0] and '"%s" is Full Frames (Uncompressed)' % russian[0] in guide.replace("\n", " "),
        "the guide names the full-frames compressor as Wine shows it in Russian", russian)

# The guide's batch file, run as it is written under Wine's cmd: the program, the games' movies and
# the user's folder where it names them, and the codes 0, 2 and 1 made by real conversions.
example = re.search(r"^    @echo off\n(?:    .*\n)+", guide, re.M)
batch = [line[4:] for line in example.group(0).splitlines()] if example else []
ladder = [(int(n), label) for n, label in re.findall(r"^if errorlevel (\d+) goto (\w+)$", "\n".join(batch), re.M)]
codes = [n for n, _ in ladder]
s.check(codes == sorted(codes, reverse=True) and set(codes) >= {64, 3, 2, 1},
        "the guide's batch file tests the exit codes from the highest down", codes)


def batch_says(code):
    """The line the batch file prints for an exit code, read from the file."""
    label = next((label for n, label in ladder if code >= n), None)
    start = batch.index(":" + label) if label else batch.index("if errorlevel %d goto %s" % ladder[-1])
    return next((line[5:] for line in batch[start + 1:] if line.startswith("echo ")), None)


drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
tools = os.path.join(drive_c, "Tools", "Lumerin")
games = os.path.join(drive_c, "Games", "Some Game", "Movies")
os.makedirs(tools)
os.makedirs(games)
shutil.copy(os.path.join(folder, "LumerinConvert.exe"), tools)
shutil.copy(s.args.standin, os.path.join(tools, "binkw32.dll"))  # the test's movies only
for name in ("intro.bik", "ending.bik"):
    shutil.move(s.make_movie(name, 32, 24, frames=5), os.path.join(games, name))
with open(os.path.join(work, "convert-all.cmd"), "w", newline="\r\n") as f:
    f.write("\n".join(batch) + "\n")
# Standard output alone, its last line: whatever a loaded machine adds on the error stream must not
# turn the folder into another one.
def last_line(cmd):
    out = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=60).stdout.decode("cp866", "replace").strip().splitlines()
    return out[-1].strip() if out else ""


profile = last_line(["winepath", "-u", last_line(["wine", "cmd", "/c", "echo %USERPROFILE%"])])
# A prefix links the user's Videos to the Unix home folder: this one's stays inside the prefix, or
# the targets would land in the home folder, shared with every other run.
if not s.check(os.path.isdir(profile) and os.path.realpath(profile).startswith(os.path.realpath(drive_c) + os.sep),
               "the user's folder is found inside the prefix", profile):
    s.finish()
videos = os.path.join(profile, "Videos")
if os.path.islink(videos):
    os.unlink(videos)
os.makedirs(videos, exist_ok=True)
targets = os.path.join(videos, "Some Game")
# Run again, -n skips the movies already converted: it succeeds as the one-line example says.
for step, code_wanted in (("the movies converted", 0), ("the targets there already (-n)", 0),
                          ("a file that is no movie", 1)) if ladder else ():
    if code_wanted == 1:
        shutil.rmtree(targets, ignore_errors=True)
        with open(os.path.join(games, "broken.bik"), "wb") as f:
            f.write(b"not a movie")
    code, out = wine("cmd", "/c", "convert-all.cmd", cwd=work, timeout=120)
    last = out.strip().splitlines()[-1] if out.strip() else ""
    s.check(not os.path.islink(videos), "the user's Videos folder is still the prefix's own after the batch "
            "file with %s" % step, os.path.realpath(videos))
    s.check(code == code_wanted and last == batch_says(code_wanted),
            "the guide's batch file with %s: exit %d, \"%s\"" % (step, code_wanted, batch_says(code_wanted)), (code, out))

# ---- association ----------------------------------------------------------------------------------------

EXT, TYPE = r"HKCU\Software\Classes\.bik", r"HKCU\Software\Classes\Lumerin.bik"
shutil.copy(s.args.standin, os.path.join(folder, "binkw32.dll"))  # the test's movies only
exe_win = s.winpath(os.path.join(folder, "Lumerin.exe"))


def reg_query(*query):
    code, out = wine("reg", "query", *query)
    return out if code == 0 else None


def reg_value(key):
    """The default value of a key as text, or None."""
    out = reg_query(key, "/ve")
    found = re.search(r"REG_SZ\s+(.*?)\s*$", out or "", re.M)
    return found.group(1) if found else None


def play_check(what, starter, width, height, timeout=60):
    """Starts Lumerin with starter(); waits for its window fitted to a width x height movie with the
    picture moving; closes it. Returns the started process."""
    proc = starter()
    screen = s.screen()
    sw, sh = int(screen["cxscreen"]), int(screen["cyscreen"])
    want = "a %dx%d client area, centred" % (width, height)
    seen = {"window": None, "frames": set()}

    def fitted_and_playing():
        main = s.window()
        seen["window"] = main
        if not main or movie_fit_problem(main, sw, sh, width, height) is not None:
            return False
        frame = frame_shown(s.screenshot(), rect(main["client"]))
        if frame is not None:
            seen["frames"].add(frame)
        return len(seen["frames"]) >= 2

    s.check(s.wait_until(fitted_and_playing, timeout, interval=0.3),
            "%s: Lumerin's window with %s and the movie playing" % (what, want),
            "last window %s, frames seen %s" % (seen["window"] and (movie_fit_problem(seen["window"], sw, sh, width, height)
                                                                    or "fitted"), sorted(seen["frames"])))
    main = seen["window"]
    if main:
        s.probe("post", main["hwnd"], 0x0010, 0, 0)  # WM_CLOSE
    # A window never seen cannot pass for one that closed.
    s.check(main is not None and s.wait_until(lambda: s.window() is None, 20), what + ": the window closes",
            "" if main else "no window was seen")
    return proc


# Case 1: no .bik key before; everything written goes again.
code, out = wine("cmd", "/c", "associate.cmd", cwd=folder)
# cmd's own texts come in the ANSI code page, reg's in the OEM one: only the folder's end is compared.
s.check(code == 0 and ('%s\\Lumerin.exe" "%%1"' % top) in out, "associate.cmd succeeds and prints the open command", out)
command = reg_query(TYPE + r"\shell\open\command", "/ve")
s.check(command is not None and ('"%s" "%%1"' % exe_win) in command,
        "the open command is the quoted program and \"%1\"", command)
named = reg_query(EXT, "/ve")
s.check(named is not None and "Lumerin.bik" in named, ".bik names Lumerin.bik", named)

movie_dir = os.path.join(work, "movies")
os.makedirs(os.path.join(movie_dir, "from the shell"))
assoc_movie = os.path.join(movie_dir, "from the shell", "intro.bik")
shutil.move(s.make_movie("assoc.bik", 200, 150, frames=300, rate=(10, 1)), assoc_movie)
# Wine's shell reads file types from HKEY_CLASSES_ROOT alone, without the user's classes that
# Windows merges in, so `wine start` cannot see a per-user association. The test follows it as the
# Windows shell does: .bik names the type, the type's open command gets the movie for %1, and the
# line is started as it is.
file_type = reg_value(EXT)
template = reg_value(TYPE + r"\shell\open\command")
if s.check(file_type == "Lumerin.bik" and template, "the association leads to an open command", (file_type, template)):
    line = template.replace("%1", s.winpath(assoc_movie))
    play_check("the association's open command", lambda: s.start(command_line=line, wait_window=False), 200, 150)
    s.check(s.wait_exit(20) == 0, "Lumerin ends with exit code 0", s.exit_code)

code, out = wine("cmd", "/c", "unassociate.cmd", cwd=folder)
s.check(code == 0 and "Removed" in out, "unassociate.cmd succeeds and says what it removed", out)
keys = (reg_query(TYPE), reg_query(EXT))
s.check(keys == (None, None), "both keys are gone", keys)

# Case 2: a .bik key of someone else's, with a default naming another program and a value: the
# default is kept through two runs of associate.cmd and comes back; the value stays.
wine("reg", "add", EXT, "/v", "Content Type", "/d", "video/bink", "/f")
wine("reg", "add", EXT, "/ve", "/d", "Other.bik", "/f")
outs = [wine("cmd", "/c", "associate.cmd", cwd=folder) for _ in range(2)]
s.check([code for code, _ in outs] == [0, 0] and reg_value(EXT) == "Lumerin.bik"
        and "Other.bik" in (reg_query(TYPE, "/v", "PreviousDefault") or ""),
        "associate.cmd twice over another program's .bik: Lumerin.bik, the old default kept", outs)
code, out = wine("cmd", "/c", "unassociate.cmd", cwd=folder)
left = reg_query(EXT, "/s") or ""
s.check(code == 0 and reg_query(TYPE) is None and reg_value(EXT) == "Other.bik" and "video/bink" in left,
        "unassociate.cmd puts back the other program's default and leaves the other values", (out, left))
code, out = wine("cmd", "/c", "unassociate.cmd", cwd=folder)
s.check(code == 0 and "nothing to remove" in out and reg_value(EXT) == "Other.bik",
        "a second unassociate.cmd changes nothing", out)
wine("reg", "delete", EXT, "/f")

# Started from Explorer (no console of its own) a script waits for a key at the end: Explorer names
# it by its full path, a console user as typed. Wine's pause returns at once without a console,
# so the prompt is what shows. (Wine's cmd cannot start a script by a full path holding "&".)
plain = os.path.join(work, "plaincopy")
os.makedirs(plain)
for name in ("associate.cmd", "unassociate.cmd", "Lumerin.exe"):
    shutil.copy(os.path.join(folder, name), plain)
for name in ("associate.cmd", "unassociate.cmd", "unassociate.cmd"):
    typed = wine("cmd", "/c", name, cwd=plain)
    clicked = wine("cmd", "/c", s.winpath(os.path.join(plain, name)), cwd=plain)
    if name == "associate.cmd":
        wine("cmd", "/c", "unassociate.cmd", cwd=plain)
    typed_lines, clicked_lines = typed[1].strip().splitlines(), clicked[1].strip().splitlines()
    s.check(typed[0] == clicked[0] == 0 and len(clicked_lines) == len(typed_lines) + 1
            and clicked_lines[:-1] == typed_lines and clicked_lines[-1] not in typed_lines,
            name + ": a key is asked for only when started as Explorer starts it", (typed, clicked))
s.check(reg_query(EXT) is None and reg_query(TYPE) is None, "no association left", (reg_query(EXT), reg_query(TYPE)))

# ---- lumerin-wine.sh --------------------------------------------------------------------------------------

script = os.path.join(folder, "lumerin-wine.sh")
real_locale = shutil.which("locale")


def stand_ins(name, tools):
    """A folder of stand-in programs, name -> shell body, to go first on PATH."""
    where = os.path.join(work, name)
    os.makedirs(where)
    for tool, body in tools.items():
        with open(os.path.join(where, tool), "w") as f:
            f.write("#!/bin/sh\n%s\n" % body)
        os.chmod(os.path.join(where, tool), 0o755)
    return where


# A machine without the Russian locale: `locale -a` does not list it and no LOCPATH holds it; and
# one where it cannot be made either (localedef fails).
no_russian = stand_ins("noru", {"locale": 'if [ "$1" = -a ]; then %s -a | grep -vi "^ru_RU"; else exec %s "$@"; fi'
                                          % ((shlex.quote(real_locale),) * 2)})
no_localedef = stand_ins("nolocaledef", {"localedef": "exit 4"})
bare_env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LOCPATH", "LANG", "LANGUAGE")}
for what, sub, name, (w, h), path, made in (
        ("a path with spaces and Cyrillic letters, the locale made in the user's cache",
         "Мои фильмы", "вступление 1.bik", (240, 180), [no_russian], True),
        ("a path without a space, no Russian locale to be had", "plain", "intro.bik", (176, 144),
         [no_russian, no_localedef], False)):
    os.makedirs(os.path.join(movie_dir, sub))
    movie = os.path.join(movie_dir, sub, name)
    shutil.move(s.make_movie("m.bik", w, h, frames=300), movie)
    cache = tempfile.mkdtemp(prefix="cache.", dir=work)
    env = dict(bare_env, PATH=os.pathsep.join(path + [os.environ["PATH"]]), XDG_CACHE_HOME=cache)
    said = os.path.join(cache, "said.txt")
    with open(said, "wb") as err:
        proc = play_check("lumerin-wine.sh, " + what, lambda: subprocess.Popen(
            ["sh", script, movie], stdout=subprocess.DEVNULL, stderr=err, env=env), w, h)
        try:
            s.check(proc.wait(timeout=20) == 0, "lumerin-wine.sh, %s: ends with Lumerin's exit code 0" % what,
                    proc.returncode)
        except subprocess.TimeoutExpired:
            proc.kill()
            s.check(False, "lumerin-wine.sh, %s: ends when Lumerin ends" % what)
    text = open(said, "rb").read().decode(errors="replace")
    locale_dir = os.path.join(cache, "lumerin", "locales", "ru_RU.UTF-8")
    if made:
        s.check(os.path.isdir(locale_dir) and "made the ru_RU.UTF-8 locale" in text,
                "lumerin-wine.sh, %s: ru_RU.UTF-8 made in the cache folder" % what, text)
    else:
        warned = [line for line in text.splitlines() if "menus will be unreadable" in line]
        s.check(len(warned) == 1 and all(hint in warned[0] for hint in ("dpkg-reconfigure locales", "locale-gen",
                                                                          "glibc-langpack-ru",
                                                                          "Cyrillic name will not open"))
                and not os.path.isdir(locale_dir),
                "lumerin-wine.sh, %s: one line on the unreadable menus and how to install the locale" % what, text)

# No movie: the empty player, for the file chooser and drops.
proc = subprocess.Popen(["sh", script], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
main = s.wait_window("LUMERIN", "Lumerin", 60000)
s.check(main is not None, "lumerin-wine.sh without a movie starts the player",
        "no visible Lumerin window in 60 s; the script %s" % ("runs" if proc.poll() is None else "ended with %s" % proc.returncode))
if main:
    s.probe("post", main["hwnd"], 0x0010, 0, 0)  # WM_CLOSE
try:
    s.check(proc.wait(timeout=30) == 0 and main is not None, "lumerin-wine.sh without a movie: the player ends with 0",
            proc.returncode)
except subprocess.TimeoutExpired:
    proc.kill()
    s.check(False, "lumerin-wine.sh without a movie: ends when Lumerin ends")

D3D_KEY = r"HKCU\Software\Wine\AppDefaults\Lumerin.exe\Direct3D"
csmt = reg_query(D3D_KEY, "/v", "csmt")
s.check(csmt is not None and re.search(r"csmt\s+REG_DWORD\s+0x0\b", csmt),
        "lumerin-wine.sh switched Wine's Direct3D command thread off for Lumerin.exe", csmt)

# The setting is made only where Lumerin.exe has no Direct3D key yet. A stand-in wine, with a prefix
# of just a user.reg, shows whether the script asks for it.
fake = os.path.join(work, "fakewine")
os.makedirs(fake)
calls = os.path.join(work, "fakewine.log")
for tool, body in (("wine", 'printf "%s|" "$@" >>"$LQ_CALLS"; echo >>"$LQ_CALLS"'),
                   ("winepath", "echo \"Z:$3\" | tr / '\\\\'")):
    with open(os.path.join(fake, tool), "w") as f:
        f.write("#!/bin/sh\n%s\n" % body)
    os.chmod(os.path.join(fake, tool), 0o755)
for what, user_reg, wanted in (
        ("a prefix without the key", "WINE REGISTRY Version 2\n", True),
        ("a prefix with the user's own setting",
         "WINE REGISTRY Version 2\n\n[Software\\\\Wine\\\\AppDefaults\\\\lumerin.exe\\\\Direct3D] 1\n\"csmt\"=dword:00000001\n",
         False)):
    fake_prefix = tempfile.mkdtemp(dir=work)
    with open(os.path.join(fake_prefix, "user.reg"), "w") as f:
        f.write(user_reg)
    if os.path.exists(calls):
        os.remove(calls)
    got = run(["/bin/sh", script, assoc_movie],
              env=dict(os.environ, PATH=fake + os.pathsep + os.environ["PATH"], WINEPREFIX=fake_prefix, LQ_CALLS=calls))
    asked = open(calls).read() if os.path.exists(calls) else ""
    set_csmt = ("reg|add|" + D3D_KEY + "|/v|csmt|/t|REG_DWORD|/d|0|") in asked
    s.check(got.returncode == 0 and set_csmt == wanted and "Lumerin.exe|" in asked,
            "lumerin-wine.sh with %s: csmt %s, then Lumerin" % (what, "set" if wanted else "left alone"),
            (got.returncode, asked, got.stdout.decode(errors="replace")))

no_wine = os.path.join(work, "nowine")
os.makedirs(no_wine)
for tool in ("dirname", "basename", "locale"):
    os.symlink(shutil.which(tool), os.path.join(no_wine, tool))
no_dll = os.path.join(work, "без библиотеки")
os.makedirs(no_dll)
for name in ("Lumerin.exe", "lumerin-wine.sh"):
    shutil.copy(os.path.join(folder, name), no_dll)
for what, argv, extra_env, code_wanted, text in (
        ("two movies", [script, assoc_movie, assoc_movie], {}, 2, "usage: lumerin-wine.sh [MOVIE.bik]"),
        ("a missing movie", [script, os.path.join(work, "missing.bik")], {}, 1, "no such movie"),
        ("no wine", [script, assoc_movie], {"PATH": no_wine}, 1, "wine is not installed"),
        ("no binkw32.dll beside Lumerin.exe", [os.path.join(no_dll, "lumerin-wine.sh"), assoc_movie], {}, 1,
         "binkw32.dll is not beside Lumerin.exe in %s: copy it there from the game's folder" % no_dll)):
    got = run(["/bin/sh"] + argv, env=dict(os.environ, **extra_env), timeout=60)
    out = got.stdout.decode(errors="replace")
    s.check(got.returncode == code_wanted and text in out, "lumerin-wine.sh with %s: exit %d and says so" % (what, code_wanted),
            (got.returncode, out))

s.finish()
