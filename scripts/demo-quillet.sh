#!/usr/bin/env bash
# Quillet's part of the demo: makes a sample JAM movie with mkjam (no game file can be shipped),
# decodes it with Quillet.exe under Wine, 8-bit and true colour, into out/demo/quillet/.
#   LQ_NATIVE_BIN / LQ_WIN32_BIN override build/native/bin and build/win32/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
native=$(cd "${LQ_NATIVE_BIN:-build/native/bin}" && pwd)
win32=$(cd "${LQ_WIN32_BIN:-build/win32/bin}" && pwd)
out=$PWD/out/demo/quillet
rm -rf "$out"
mkdir -p "$out/truecolour"

"$native/mkjam" --width 320 --height 240 --frames 48 --palette-every 16 --seed 7 "$out/sample.jam"
# Console text without the progress lines.
export QUILLET_EXE="$win32/Quillet.exe" OUT="$out"
bash scripts/winenv.sh bash -c '
    show() { sed "s/\r\$//" | tr "\r" "\n" | grep -v "^Decoding"; }
    set -o pipefail
    echo "== Quillet.exe sample.jam"
    (cd "$OUT" && wine "$QUILLET_EXE" sample.jam | show) &&
    echo "== Quillet.exe ..\\sample.jam /24" &&
    (cd "$OUT/truecolour" && wine "$QUILLET_EXE" "..\\sample.jam" /24 | show)'

echo "Quillet: $(ls "$out"/sample_*.tga | wc -l) 8-bit images in $out"
echo "         $(ls "$out"/truecolour/sample_*.tga | wc -l) true-colour images in $out/truecolour"
echo "         (first frame: $out/sample_0000.tga)"
