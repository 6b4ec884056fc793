#!/bin/sh
# Plays a movie in Lumerin under Wine: lumerin-wine.sh MOVIE
# Lumerin.exe is started from this script's folder (where the game's binkw32.dll must be too), on
# the current display, in WINEPREFIX when it is set, with a Russian locale so that its texts read
# correctly.
set -eu

me=lumerin-wine.sh
if [ $# -ne 1 ]; then
    echo "usage: $me MOVIE.bik" >&2
    exit 2
fi
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)
if ! command -v wine >/dev/null 2>&1; then
    echo "$me: wine is not installed (on Debian or Ubuntu: sudo apt install wine)" >&2
    exit 1
fi
if [ ! -f "$here/Lumerin.exe" ]; then
    echo "$me: Lumerin.exe is not beside this script in $here" >&2
    exit 1
fi
if [ ! -f "$1" ]; then
    echo "$me: no such movie: $1" >&2
    exit 1
fi
case "$1" in
*'"'*)
    # A Windows path cannot hold a double quote, and Lumerin finds the movie by counting them.
    echo "$me: a movie path with a double quote cannot be passed to Lumerin: $1" >&2
    exit 1
    ;;
esac

# The menus are Windows-1251 texts; a Russian locale gives Wine that code page. With a UTF-8
# locale installed, file names with Cyrillic letters reach the program intact too.
if [ "$(LC_ALL=ru_RU.UTF-8 locale charmap 2>/dev/null)" != UTF-8 ]; then
    echo "$me: the ru_RU.UTF-8 locale is not installed: the texts read correctly, but a movie whose" >&2
    echo "$me: path holds letters other than Latin ones may not open (Debian: sudo dpkg-reconfigure locales)" >&2
fi
LC_ALL=ru_RU.UTF-8
export LC_ALL

# Wine's Direct3D command thread spins between the frames it is given, a whole core while a movie
# plays; without it Lumerin draws on its own thread for about a quarter of that. Set for Lumerin.exe
# alone, once per prefix, and never over a Direct3D setting of Lumerin.exe that is already there.
prefix=${WINEPREFIX:-$HOME/.wine}
if ! grep -qiF '[Software\\Wine\\AppDefaults\\Lumerin.exe\\Direct3D]' "$prefix/user.reg" 2>/dev/null; then
    if wine reg add 'HKCU\Software\Wine\AppDefaults\Lumerin.exe\Direct3D' /v csmt /t REG_DWORD /d 0 /f \
        >/dev/null 2>&1; then
        echo "$me: set csmt=0 (no Direct3D command thread) for Lumerin.exe in $prefix; set it to 1 to undo" >&2
    fi
fi

movie=$(CDPATH= cd -- "$(dirname -- "$1")" && pwd)/$(basename -- "$1")
winmovie=$(winepath -w -- "$movie" 2>/dev/null) || winmovie=
if [ -z "$winmovie" ]; then
    echo "$me: wine could not name the movie's path: $movie" >&2
    exit 1
fi

# Lumerin takes the movie from between the third and the fourth double quote of its command line.
# Wine quotes the program path, and an argument only when it holds a space or a tab; a double
# quote inside an argument it passes on as \". So a path with a space goes as it is ("path"),
# and one without a space gets a leading quote: the third quote, with the path running to the end
# of the line. Nothing in the path is ever read by a shell.
case "$winmovie" in
*' '* | *'	'*) arg=$winmovie ;;
*) arg="\"$winmovie" ;;
esac
cd "$here"
exec wine "$here/Lumerin.exe" "$arg"
