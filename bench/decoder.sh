#!/usr/bin/env bash
# JAM decoder benchmarks; prints what it measured, asserts nothing.
#  1. frame decoder: output bytes per second beside the plain byte-at-a-time loop;
#  2. the whole native Quillet on a 1000-frame 320x240 file, 8-bit and /24, beside a plain loop
#     that writes the same bytes to the same number of files in the same folder (best of 5 each);
#  3. peak memory (max RSS) of those runs beside the program's start-up alone.
#   LQ_NATIVE_BIN=<folder with Quillet, mkjam, jam_bench, write_loop> (default build/native/bin)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(cd "${LQ_NATIVE_BIN:-build/native/bin}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
calc() { awk "BEGIN { print ($1) }"; }

echo "-- frame decoder"
"$bin/jam_bench"

echo "-- whole program: 1000 frames of 320x240"
"$bin/mkjam" --width 320 --height 240 --frames 1000 --palette-every 100 --seed 2 "$work/bench.jam"
echo "input: $(stat -c %s "$work/bench.jam") bytes"
start=$EPOCHREALTIME
(cd "$work" && /usr/bin/time -f %M -o "$work/rss" "$bin/Quillet" >/dev/null)
end=$EPOCHREALTIME
printf 'start-up alone (usage text, same timer): %.3f s, max RSS %d KB\n' "$(calc "$end - $start")" \
    "$(cat "$work/rss")"

for option in "" /24; do
    best_program=
    best_loop=
    rss=0
    for _ in 1 2 3 4 5; do
        rm -rf "$work/out"
        mkdir "$work/out"
        # Both timed runs start with no dirty pages waiting to be written back.
        sync
        start=$EPOCHREALTIME
        (cd "$work/out" && /usr/bin/time -f %M -o "$work/rss" "$bin/Quillet" ../bench.jam $option >/dev/null)
        end=$EPOCHREALTIME
        program=$(calc "$end - $start")
        sync
        loop=$("$bin/write_loop" "$work/out")
        run_rss=$(cat "$work/rss")
        [ "$run_rss" -gt "$rss" ] && rss=$run_rss
        if [ -z "$best_program" ] || [ "$(calc "$program < $best_program")" = 1 ]; then best_program=$program; fi
        if [ -z "$best_loop" ] || [ "$(calc "$loop < $best_loop")" = 1 ]; then best_loop=$loop; fi
    done
    files=$(ls "$work/out" | wc -l)
    bytes=$(find "$work/out" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
    printf '%-6s %d files, %d bytes: Quillet %.3f s, plain write loop %.3f s, ratio %.2fx, max RSS %d KB\n' \
        "${option:-8-bit}" "$files" "$bytes" "$best_program" "$best_loop" \
        "$(calc "$best_program / $best_loop")" "$rss"
done
