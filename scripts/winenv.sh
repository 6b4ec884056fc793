#!/usr/bin/env bash
# Runs a command with a private X display (Xvfb, 1024x768, 24-bit) and a private Wine prefix,
# then stops exactly what it started.
#   winenv.sh [--new-prefix] [--screen WxH] COMMAND [ARGS...]
# Nested calls reuse the outer display and prefix unless --new-prefix is given (then only the
# prefix is new). A prefix is booted once a run: the outermost call boots a pristine one
# (LQ_WINENV_TEMPLATE, never used itself) and every prefix of the run, its own and those of
# nested calls, is a copy of it (a copy takes a second or two, a boot some seven).
set -uo pipefail

new_prefix=0
screen=1024x768
while [ $# -gt 0 ]; do
    case "$1" in
    --new-prefix) new_prefix=1; shift ;;
    --screen) screen=$2; shift 2 ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: winenv.sh [--new-prefix] [--screen WxH] COMMAND..." >&2; exit 2; }

xvfb_pid=
own_prefix=
workdir=$(mktemp -d "${TMPDIR:-/tmp}/winenv.XXXXXX")

cleanup() {
    if [ -n "$own_prefix" ]; then
        WINEPREFIX="$own_prefix" wineserver -k >/dev/null 2>&1
        WINEPREFIX="$own_prefix" wineserver -w >/dev/null 2>&1
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: a prefix must never try to fetch them. No debugger either: a program that
# crashes must end at once with an error instead of waiting in winedbg.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}

if [ -z "${LQ_WINENV_DISPLAY:-}" ]; then
    # Xvfb picks a free display itself (-displayfd) and takes its lock file atomically, so two runs
    # started together never share a display, and another server's display is never taken.
    mkfifo "$workdir/displayfd"
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$workdir/displayfd" \
        >"$workdir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    n=
    read -r -t 30 n <"$workdir/displayfd" || true
    if [ -z "$n" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "winenv: could not start Xvfb: $(tail -n 3 "$workdir/xvfb.log" 2>/dev/null)" >&2
        exit 1
    fi
    export DISPLAY=":$n"
    export LQ_WINENV_DISPLAY=$DISPLAY
else
    export DISPLAY=$LQ_WINENV_DISPLAY
fi

if [ -z "${LQ_WINENV_PREFIX:-}" ] || [ "$new_prefix" = 1 ]; then
    # A null ALSA device gives the prefix one wave-out device.
    printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$workdir/asound.conf"
    export ALSA_CONFIG_PATH="$workdir/asound.conf"
    if [ -z "${LQ_WINENV_TEMPLATE:-}" ] || [ ! -f "${LQ_WINENV_TEMPLATE}/system.reg" ]; then
        template="$workdir/template"
        # Stopped at once (its services killed) rather than after the server's idle time; the
        # server writes the registry out as it stops.
        WINEPREFIX=$template wineboot -i >"$workdir/wineboot.log" 2>&1
        # Direct3D without Wine's command thread, as lumerin-wine.sh runs Lumerin (Windows has no
        # such thread). With it, a window's caption painted on the program's thread (XGetImage)
        # and the thread's GLX drawable query (XGetGeometry, in its X error path) waited on each
        # other for good after a switch from whole screen. It also keeps a core busy while a movie plays.
        WINEPREFIX=$template wine reg add 'HKCU\Software\Wine\Direct3D' /v csmt /t REG_DWORD /d 0 /f \
            >>"$workdir/wineboot.log" 2>&1
        WINEPREFIX=$template wineserver -k >/dev/null 2>&1
        WINEPREFIX=$template wineserver -w >/dev/null 2>&1
        if [ ! -f "$template/system.reg" ]; then
            echo "winenv: wineboot made no prefix: $(tail -n 3 "$workdir/wineboot.log" 2>/dev/null)" >&2
            exit 1
        fi
        export LQ_WINENV_TEMPLATE=$template
    fi
    own_prefix="$workdir/prefix"
    if ! cp -a "$LQ_WINENV_TEMPLATE" "$own_prefix"; then
        echo "winenv: could not copy the prefix $LQ_WINENV_TEMPLATE" >&2
        exit 1
    fi
    export WINEPREFIX=$own_prefix
    export LQ_WINENV_PREFIX=$own_prefix
else
    export WINEPREFIX=$LQ_WINENV_PREFIX
fi

"$@"
exit $?
