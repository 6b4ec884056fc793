#!/usr/bin/env bash
# Playback benchmark (not a test): a 1280x720 30/1 movie played for 22 s in Lumerin under Wine;
# prints from the stand-in library's trace the share of frames decoded within one frame period of
# their due time, the largest lateness, the mean pump time per shown frame and the skipped frames.
# Then the CPU share of the player's main thread and its wineserver, playing 640x480 at 30/1 and
# paused, 10 s each, measured from outside.
# The movie (about 1.7 GB) is made in a temporary folder and deleted afterwards.
#   bench/player.sh [BUILD_ROOT] [--only ontime|cpu] [--no-csmt]   (default: build, both)
#     --no-csmt  Lumerin.exe without Wine's Direct3D command thread, as lumerin-wine.sh runs it
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-build}
shift $(( $# > 0 ? 1 : 0 ))
exec bash scripts/winenv.sh python3 bench/player/run_bench.py \
    --bin "$root/win32/bin" --tools "$root/win32/testbin" --standin "$root/win32/standin/binkw32.dll" \
    --mkmovie "$root/native/bin/mkmovie" "$@"
