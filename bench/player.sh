#!/usr/bin/env bash
# Playback benchmark (not a test): a 1280x720 30/1 movie played for 22 s in Lumerin under Wine;
# prints from the stand-in library's trace the share of frames decoded within one frame period of
# their due time, the largest lateness, the mean pump time per shown frame and the skipped frames.
# Then the CPU share of the player's main thread and its wineserver, playing 640x480 at 30/1 and
# paused, 10 s each, measured from outside. Between them, how soon a key is answered: Right and
# Left posted to a 640x480 30/1 movie, the time until the sought frame is on screen against one
# frame's time (33.3 ms), and whether the next frame shown was the sought one.
# The movie (about 1.7 GB) is made in a temporary folder and deleted afterwards.
#   bench/player.sh [BUILD_ROOT] [--only ontime|keys|cpu] [--no-csmt]   (default: build, all)
#     --no-csmt  Lumerin.exe without Wine's Direct3D command thread, as lumerin-wine.sh runs it
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-build}
shift $(( $# > 0 ? 1 : 0 ))
exec bash scripts/winenv.sh python3 bench/player/run_bench.py \
    --bin "$root/win32/bin" --tools "$root/win32/testbin" --standin "$root/win32/standin/binkw32.dll" \
    --mkmovie "$root/native/bin/mkmovie" "$@"
