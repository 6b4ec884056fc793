#!/usr/bin/env bash
# Part of scripts/demo.sh: plays a sample movie in Lumerin under Wine (on a virtual screen when
# there is no display), saves a screenshot to out/demo/lumerin.png and closes the program.
#   demo-lumerin.sh [BUILD_ROOT]   (default: build, as scripts/build.sh makes it)
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-build}
exec bash scripts/winenv.sh python3 scripts/demo-lumerin.py \
    --bin "$root/win32/bin" --tools "$root/win32/testbin" --standin "$root/win32/standin/binkw32.dll" --mkmovie "$root/native/bin/mkmovie" \
    "$PWD/out/demo/lumerin.png"
