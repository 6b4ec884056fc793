#!/usr/bin/env bash
# Memory soak (not a test): a 2-second 160x120 movie with sound looping in Lumerin under Wine for
# an hour, a seek a minute; prints the program's private memory and resident size a minute and the
# growth a minute fitted over the run.
#   bench/soak.sh [BUILD_ROOT] [--minutes N] [--no-sound] [--no-seek] [--paused] [--no-csmt]
#   (default: build, 60 minutes, with sound and seeks)
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-build}
shift $(( $# > 0 ? 1 : 0 ))
exec bash scripts/winenv.sh python3 bench/player/soak.py \
    --bin "$root/win32/bin" --tools "$root/win32/testbin" --standin "$root/win32/standin/binkw32.dll" \
    --mkmovie "$root/native/bin/mkmovie" "$@"
