"""The movie named on Lumerin's command line, through the real GetCommandLineA: a quoted path with a
space is opened, an unquoted one is not, a movie larger than the screen gets the whole screen at
(0, 0), and a file that fails to open leaves the window at its default size."""

from lumerin_e2e import Session, rect

s = Session("player_command_line")
screen = s.screen()
sw, sh = int(screen["cxscreen"]), int(screen["cyscreen"])
spaced = s.make_movie("a movie.bik", 200, 150, frames=60)
big = s.make_movie("big.bik", 1280, 1024, frames=3)
exe = '"%s"' % s.winpath(s.path("Lumerin.exe"))


def run(what, command_line, picture):
    """Starts Lumerin with command_line; returns (window rectangle, frame shown) once it shows a
    picture, or after 1.5 s of looking when none is expected. Ends it with Esc."""
    main = s.start(command_line=command_line)
    if not s.check(main is not None, what + ": the window appears", s.program_state()):
        return None
    shown = s.wait_frame(rect(main["client"]), timeout=5 if picture else 1.5)
    l, t, r, b = rect(main["rect"])
    s.move((l + r) // 2, (t + b) // 2)
    if s.check(s.wait_foreground(main["hwnd"]), what + ": the window is active", s.probe("foreground")[1]):
        s.key("Escape")
        s.check(s.wait_exit(10) == 0, what + ": Esc ends it with exit code 0", s.program_state())
    return rect(main["rect"]), shown


got = run("quoted path with a space", '%s "%s"' % (exe, s.winpath(spaced)), picture=True)
if got:
    x, y = int(sw * 0.5 - 100), int(sh * 0.5 - 75)
    s.check(got[0] == (x, y, x + 200, y + 150), "the movie with a space in its path was opened and fitted",
            got[0])
    s.check(got[1] is not None, "its picture is shown", got[1])

# Two quotes only: the program path is quoted, the movie path is not, so nothing is opened.
got = run("unquoted movie path", '%s %s' % (exe, s.winpath(s.path("big.bik"))), picture=False)
default = got[0] if got else None
if got:
    s.check(got[0] != (0, 0, sw, sh) and got[1] is None, "nothing opened: default size and no picture",
            got)

got = run("movie larger than the screen", '%s "%s"' % (exe, s.winpath(big)), picture=True)
if got:
    s.check(got[0] == (0, 0, sw, sh), "a 1280x1024 movie gives the whole screen at (0, 0)", got[0])

got = run("file that fails to open", '%s "%s"' % (exe, s.winpath(s.path("missing.bik"))), picture=False)
if got and default:
    s.check(got[0] == default and got[1] is None, "failed open: the default window, no picture",
            (got, default))
s.finish()
