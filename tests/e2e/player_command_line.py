"""The movie named on Lumerin's command line, through the real GetCommandLineA, in a Russian locale
(the ANSI code page Windows-1251): a movie between the third and fourth double quote is opened as
before; a line with fewer quotes opens its first argument, quoted or not, with spaces or Cyrillic
letters, also as `wine Lumerin.exe NAME` writes it; a path with spaces typed without quotes opens
when its first argument names no file; an empty pair of quotes leaves the window at its default
size (a file that fails to open is player_open_failures'); a movie larger than the screen gets
the largest client area of its shape."""

from lumerin_e2e import Session, movie_fit_problem, rect, use_russian_locale

use_russian_locale()
s = Session("player_command_line")
screen = s.screen()
sw, sh = int(screen["cxscreen"]), int(screen["cyscreen"])
# Each movie has a size of its own, so the window tells which one was opened.
spaced = s.make_movie("a movie.bik", 200, 150, frames=60)
plain = s.make_movie("plain.bik", 176, 144, frames=60)
second = s.make_movie("second.bik", 240, 180, frames=60)
cyrillic = s.make_movie("фильм.bik", 208, 160, frames=60)
big = s.make_movie("big.bik", 1280, 1024, frames=3)
exe = s.winpath(s.path("Lumerin.exe"))
quoted = '"%s"' % exe
win = s.winpath


def run(what, picture, command_line=None, wine_args=None):
    """Starts Lumerin; returns its main window once it shows a picture, or after 1.5 s of looking
    when none is expected, and whether a picture was shown. Ends it with Esc."""
    main = s.start(command_line=command_line, wine_args=wine_args)
    if not s.check(main is not None, what + ": the window appears", s.program_state()):
        return None, None
    shown = s.wait_frame(rect(main["client"]), timeout=5 if picture else 1.5)
    # The window as it stands once the picture is up (or the look is over).
    main = s.window() or main
    l, t, r, b = rect(main["rect"])
    s.move((l + r) // 2, (t + b) // 2)
    if s.check(s.wait_foreground(main["hwnd"]), what + ": the window is active", s.probe("foreground")[1]):
        s.key("Escape")
        s.check(s.wait_exit(30) == 0, what + ": Esc ends it with exit code 0", s.program_state())
    return main, shown


opened = [
    # (what, command line or wine's arguments, the movie's size)
    ("quoted program, quoted path with a space", '%s "%s"' % (quoted, win(spaced)), None, (200, 150)),
    ("quoted program, unquoted path", '%s %s' % (quoted, win(plain)), None, (176, 144)),
    ("unquoted program, quoted path with a space", '%s "%s"' % (exe, win(spaced)), None, (200, 150)),
    ("unquoted program and two unquoted movies: the first", '%s %s %s' % (exe, win(second), win(plain)),
     None, (240, 180)),
    ("quoted program and two quoted movies: the first", '%s "%s" "%s"' % (quoted, win(plain), win(second)),
     None, (176, 144)),
    ("Cyrillic name, unquoted", '%s %s' % (quoted, win(cyrillic)), None, (208, 160)),
    ("wine Lumerin.exe фильм.bik", None, ["фильм.bik"], (208, 160)),
    ("unquoted path with a space", '%s %s' % (quoted, win(spaced)), None, (200, 150)),
    ("wine Lumerin.exe a movie.bik", None, ["a", "movie.bik"], (200, 150)),
]
for what, line, wine_args, size in opened:
    main, shown = run(what, True, command_line=line, wine_args=wine_args)
    if main:
        problem = movie_fit_problem(main, sw, sh, *size)
        s.check(problem is None and shown is not None, what + ": the %dx%d movie is opened and shown" % size,
                problem or ("no picture" if shown is None else "frame %d" % shown))

# Nothing opened: the window keeps its default size and shows no picture.
default = None
for what, line in (("empty quotes", '%s ""' % quoted),):
    main, shown = run(what, False, command_line=line)
    if main:
        default = default or main["rect"]
        s.check(main["rect"] == default and shown is None and rect(main["rect"]) != (0, 0, sw, sh),
                what + ": nothing opened, the default window without a picture",
                (main["rect"], default, shown))

main, shown = run("movie larger than the screen", True, command_line='%s "%s"' % (quoted, win(big)))
if main:
    (l, t, r, b), (cl, ct, cr, cb) = rect(main["rect"]), rect(main["client"])
    # 1280x1024 is wider than 1024x768 in its shape: the height fills the screen, the width follows.
    width = (cb - ct) * 1280 // 1024
    s.check(shown is not None and (t, b) == (0, sh) and l >= 0 and r <= sw and abs((cr - cl) - width) <= 1
            and l == int(sw * 0.5 - (r - l) * 0.5),
            "a 1280x1024 movie: the screen's height, its own shape, centred",
            "window %s, client %s, picture %s" % (main["rect"], main["client"], shown))
s.finish()
