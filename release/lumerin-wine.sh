#!/bin/sh
# Starts Lumerin under Wine: lumerin-wine.sh [MOVIE.bik]
# Lumerin.exe is started from this script's folder (where the game's binkw32.dll must be too), on
# the current display, in WINEPREFIX when it is set, with a Russian locale so that its texts read
# correctly. Without a movie the player starts empty: open one from its menu or drop it on it.
set -eu

me=lumerin-wine.sh
if [ $# -gt 1 ]; then
    echo "usage: $me [MOVIE.bik]" >&2
    exit 2
fi
here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd)
if ! command -v wine >/dev/null 2>&1; then
    echo "$me: wine is not installed (on Debian or Ubuntu: sudo apt install wine)" >&2
    exit 1
fi
if [ ! -f "$here/Lumerin.exe" ]; then
    echo "$me: Lumerin.exe is not beside this script in $here" >&2
    exit 1
fi
# Wine finds a DLL whatever the case of its name; games ship BINKW32.DLL as well.
bink=
for f in "$here"/*; do
    case "$(basename -- "$f" | tr '[:upper:]' '[:lower:]')" in
    binkw32.dll) [ -f "$f" ] && bink=$f ;;
    esac
done
if [ -z "$bink" ]; then
    echo "$me: binkw32.dll is not beside Lumerin.exe in $here: copy it there from the game's folder" \
        "(it lies beside the game's .exe); Lumerin cannot start without it" >&2
    exit 1
fi
if [ $# -eq 1 ]; then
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
fi

# The menus are Windows-1251 texts, and a Russian locale gives Wine that code page. A locale that
# is not installed is worse than none: glibc falls back to "C", and Wine can then not even name a
# path with letters other than Latin ones (Lumerin.exe's own included).
listed() {
    locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]' | sed 's/-//g' | grep -qxF "$1"
}
russian_works() { # in the locale folder $1
    [ "$(LOCPATH=$1 LC_ALL=ru_RU.UTF-8 locale charmap 2>/dev/null)" = UTF-8 ]
}
lang=ru_RU.UTF-8
if ! listed ru_ru.utf8; then
    cache=
    case "${XDG_CACHE_HOME:-}" in
    /*) cache=$XDG_CACHE_HOME/lumerin/locales ;;
    *) [ -n "${HOME:-}" ] && cache=$HOME/.cache/lumerin/locales ;;
    esac
    if [ -n "$cache" ] && ! russian_works "$cache" && command -v localedef >/dev/null 2>&1; then
        # localedef also reports harmless warnings with a nonzero code; the result is checked below.
        if mkdir -p -- "$cache"; then
            localedef -i ru_RU -f UTF-8 -- "$cache/ru_RU.UTF-8" >/dev/null 2>&1 || :
        fi
        if russian_works "$cache"; then
            echo "$me: made the ru_RU.UTF-8 locale for Lumerin's texts in $cache" >&2
        fi
    fi
    if [ -n "$cache" ] && russian_works "$cache"; then
        LOCPATH=$cache
        export LOCPATH
    else
        lang=$(locale -a 2>/dev/null | grep -ixF -e C.utf8 -e C.UTF-8 | head -n 1) || :
        [ -n "$lang" ] || lang=$(locale -a 2>/dev/null | grep -i 'utf-\{0,1\}8$' | head -n 1) || :
        [ -n "$lang" ] || lang=C.UTF-8
        echo "$me: no ru_RU.UTF-8 locale, running with $lang: Lumerin's menus will be unreadable" \
            "and a movie with a Cyrillic name will not open;" \
            "install it (Debian: sudo apt install locales, then sudo dpkg-reconfigure locales;" \
            "Ubuntu: sudo locale-gen ru_RU.UTF-8; Fedora: sudo dnf install glibc-langpack-ru)" >&2
    fi
fi
LC_ALL=$lang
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

arg=
if [ $# -eq 1 ]; then
    # Named before the script changes folder, so a relative path means what the caller meant.
    movie=$(CDPATH='' cd -- "$(dirname -- "$1")" && pwd)/$(basename -- "$1")
    winmovie=$(winepath -w -- "$movie" 2>/dev/null) || winmovie=
    if [ -z "$winmovie" ]; then
        echo "$me: wine could not name the movie's path: $movie" >&2
        exit 1
    fi
    # Lumerin takes the movie from between the third and the fourth double quote of its command
    # line. Wine quotes the program path, and an argument only when it holds a space or a tab; a
    # double quote inside an argument it passes on as \". So a path with a space goes as it is
    # ("path"), and one without a space gets a leading quote: the third quote, with the path
    # running to the end of the line. Nothing in the path is ever read by a shell.
    case "$winmovie" in
    *' '* | *'	'*) arg=$winmovie ;;
    *) arg="\"$winmovie" ;;
    esac
fi

cd "$here"
if [ -z "$arg" ]; then
    exec wine "$here/Lumerin.exe"
fi
exec wine "$here/Lumerin.exe" "$arg"
