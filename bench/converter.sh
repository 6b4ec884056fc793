#!/usr/bin/env bash
# Converter benchmark (figures, not a test):
#  1. a 640x480, 25/1, 1000-frame movie with 22050 Hz 16-bit stereo sound, converted uncompressed
#     by the conversion thread under Wine, beside the same AVI file interface calls without the
#     movie (the floor the interface sets) and ffmpeg writing the same raw frames and PCM into an
#     uncompressed AVI natively, and the conversion's decode and flip alone (where the time above the
#     floor goes); the last line of this part is the converter's ratio to the floor;
#  2. the converter's private memory over a 10,000-frame conversion (small frames: the question is
#     whether the frame loop allocates, not how big a frame is).
# Trees: LQ_BENCH_NATIVE (default build/native) and LQ_BENCH_WIN32 (default build/win32).
set -euo pipefail
cd "$(dirname "$0")/.."
native=${LQ_BENCH_NATIVE:-build/native}
win32=${LQ_BENCH_WIN32:-build/win32}
mkmovie=$native/bin/mkmovie
bench_exe=$win32/tests/converter/convert_bench.exe
for f in "$mkmovie" "$bench_exe"; do
    [ -e "$f" ] || { echo "converter bench: $f is missing; build both trees first" >&2; exit 1; }
done

# LQ_BENCH_DIR: where the movies and AVI files go (about 3 GiB at once; a tmpfs such as /dev/shm
# takes the disk's write-back out of the figures).
work=$(mktemp -d "${LQ_BENCH_DIR:-${TMPDIR:-/tmp}}/lq-convert-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }

make_movie() { # name width height frames
    local name=$1 size=$2x$3 frames=$4 seconds
    seconds=$(awk -v f="$frames" 'BEGIN { printf "%.2f", f / 25 }')
    ffmpeg -v error -f lavfi -i "testsrc=size=$size:rate=25" -frames:v "$frames" -pix_fmt bgr24 \
        -f rawvideo "$work/$name.bgr"
    ffmpeg -v error -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=$seconds" -ac 2 \
        -f s16le -acodec pcm_s16le "$work/$name.pcm"
    "$mkmovie" -o "$work/$name.bik" -s "$size" -r 25/1 -f "$work/$name.bgr" -a "$work/$name.pcm" \
        -R 22050 -b 16 -c 2
}

echo "converter bench: making the 640x480 movie (1000 frames)"
make_movie big 640 480 1000

winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }

run_bench() { # source target -> key=value lines
    bash scripts/winenv.sh wine "$bench_exe" "$(winpath "$1")" "$(winpath "$2")" | tr -d '\r'
}

# Five runs of each, alternating, since the machine may be busy; all times are printed. The floor
# is the converter's own AVI file interface calls without the movie: the same streams and
# options, one write of the frame's pixels and one of its sound per frame.
ffmpeg_times=()
lumerin_times=()
floor_times=()
for run in 1 2 3 4 5; do
    start=$(now)
    ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s 640x480 -r 25 -i "$work/big.bgr" \
        -f s16le -ar 22050 -ac 2 -i "$work/big.pcm" -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le \
        "$work/ffmpeg.avi"
    ffmpeg_times+=("$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }')")
    rm -f "$work/ffmpeg.avi"
    out=$(run_bench "$work/big.bik" "$work/big.avi")
    seconds=$(sed -n 's/^seconds=//p' <<<"$out")
    [ -n "$seconds" ] || { echo "converter bench: the conversion failed: $out" >&2; exit 1; }
    lumerin_times+=("$seconds")
    [ "$run" = 5 ] || rm -f "$work/big.avi"
    out=$(bash scripts/winenv.sh wine "$bench_exe" --avi-floor 640 480 1000 "$(winpath "$work/floor.avi")" | tr -d '\r')
    seconds=$(sed -n 's/^seconds=//p' <<<"$out")
    [ -n "$seconds" ] || { echo "converter bench: the floor program failed: $out" >&2; exit 1; }
    floor_times+=("$seconds")
    rm -f "$work/floor.avi"
done
frames=$(ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets \
    -of csv=p=0 "$work/big.avi")
rm -f "$work/big.avi"
# Where the converter's time above the floor goes: its Bink calls and flip alone, no AVI writes.
decode_best= flip_best=
for run in 1 2 3; do
    out=$(bash scripts/winenv.sh wine "$bench_exe" --decode-only "$(winpath "$work/big.bik")" | tr -d '\r')
    d=$(sed -n 's/^decode_seconds=//p' <<<"$out") fl=$(sed -n 's/^flip_seconds=//p' <<<"$out")
    [ -n "$d" ] && [ -n "$fl" ] || { echo "converter bench: the decode-only run failed: $out" >&2; exit 1; }
    decode_best=$(awk -v a="$decode_best" -v b="$d" 'BEGIN { print (a == "" || b < a) ? b : a }')
    flip_best=$(awk -v a="$flip_best" -v b="$fl" 'BEGIN { print (a == "" || b < a) ? b : a }')
done
rm -f "$work/big.bik"

# The floor under the AVI file interface's own writes: it writes through a buffered mmio file;
# the same 879 MiB written plainly and through such a file.
floor=$(bash scripts/winenv.sh wine "$bench_exe" --write-floor "$(winpath "$work/floor.bin")" | tr -d '\r')
rm -f "$work/big.bgr" "$work/big.pcm"
awk -v l="${lumerin_times[*]}" -v f="${ffmpeg_times[*]}" -v a="${floor_times[*]}" -v n="$frames" \
    -v dec="$decode_best" -v fl="$flip_best" \
    -v wf="$(sed -n 's/^writefile_seconds=//p' <<<"$floor")" -v mm="$(sed -n 's/^mmio_seconds=//p' <<<"$floor")" 'BEGIN {
    k = split(l, lt, " "); split(f, ft, " "); split(a, at, " ")
    lb = lt[1]; fb = ft[1]; ab = at[1]
    for (i = 2; i <= k; i++) { if (lt[i] < lb) lb = lt[i]; if (ft[i] < fb) fb = ft[i]; if (at[i] < ab) ab = at[i] }
    printf "converter under Wine, 640x480 25/1 with sound, %d frames: %s s; best %.2f s, %.0f frames/s\n", n, l, lb, n / lb
    printf "ffmpeg natively, same raw frames and PCM to uncompressed AVI: %s s; best %.2f s\n", f, fb
    printf "converter time / ffmpeg time, best of each: %.2f\n", lb / fb
    printf "1000 writes of 640x480x3 bytes under Wine: WriteFile %s s, buffered mmio (as the AVI file interface writes) %s s\n", wf, mm
    printf "AVI interface floor under Wine (the converter'"'"'s AVI calls, no movie): %s s; best %.2f s\n", a, ab
    printf "above the floor: %.2f s; the decode alone (BinkDoFrame, BinkGetTrackData, BinkCopyToBuffer) %.2f s, the flip into the DIB %.2f s (best of 3)\n", lb - ab, dec, fl
    printf "converter / AVI interface floor: %.2f (target: within 1.15)\n", lb / ab
}'

echo "converter bench: making a 128x96 movie of 10,000 frames"
make_movie long 128 96 10000
out=$(run_bench "$work/long.bik" "$work/long.avi")
rm -f "$work/long.avi"
echo "converter: 10,000 frames in $(sed -n 's/^seconds=//p' <<<"$out") s"
echo "converter committed memory (KiB) before the start: $(sed -n 's/^committed_kb_before=//p' <<<"$out")"
echo "converter committed memory (KiB) at 10%, 20%, ... 90% of the frames: $(sed -n 's/^committed_kb_by_tenth=//p' <<<"$out")"
echo "converter working set (KiB) at 10%, 20%, ... 90% of the frames: $(sed -n 's/^working_set_kb_by_tenth=//p' <<<"$out")"

# ---- LumerinConvert beside the conversion thread -------------------------------------------------
# The same 640x480 movie converted by the console program (from a run folder with the stand-in
# beside it) and by the conversion thread as the dialog runs it, alternating, three runs each. The
# console program's own figure is its conversion's time (as the thread's is); the process's wall
# time, Wine's start included, is printed beside it.
convert_exe=$win32/bin/LumerinConvert.exe
if [ -e "$convert_exe" ]; then
    echo "converter bench: LumerinConvert beside the conversion thread, 640x480, 1000 frames"
    make_movie big 640 480 1000
    mkdir "$work/console"
    cp "$convert_exe" "$(dirname "$bench_exe")/binkw32.dll" "$work/console/"
    cat >"$work/console/runs.sh" <<'RUNS'
set -e
bench_exe=$1 work=$2
wine "$bench_exe" -h >/dev/null 2>&1 || true   # starts the prefix's server and desktop once
for run in 1 2 3; do
    thread=$(wine "$bench_exe" "Z:$(echo "$work/big.bik" | tr / '\\')" "Z:$(echo "$work/thread.avi" | tr / '\\')" \
        | tr -d '\r' | sed -n 's/^seconds=//p')
    rm -f "$work/thread.avi"
    start=$(date +%s.%N)
    line=$(cd "$work/console" && wine LumerinConvert.exe -o ../console.avi ../big.bik 2>&1 | tr -d '\r')
    wall=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
    # Its line prints the time to a tenth of a second; frames over frames a second is finer.
    console=$(sed -n 's/.*: \([0-9]*\) frames, .*, [0-9.]* s, \([0-9]*\) frames\/s$/\1 \2/p' <<<"$line" |
        awk '$2 > 0 { printf "%.3f", $1 / $2 }')
    [ -n "$console" ] || { echo "LumerinConvert failed: $line" >&2; exit 1; }
    rm -f "$work/console.avi"
    echo "run $run: thread $thread s, LumerinConvert $console s (process $wall s)"
done
RUNS
    bash scripts/winenv.sh bash "$work/console/runs.sh" "$PWD/$bench_exe" "$work" | tee "$work/console/figures"
    awk '{ gsub(",", ""); t[NR] = $4; c[NR] = $7 }
         END { bt = t[1]; bc = c[1]
               for (i = 2; i <= NR; i++) { if (t[i] < bt) bt = t[i]; if (c[i] < bc) bc = c[i] }
               printf "LumerinConvert / conversion thread, best of three each: %.2f s / %.2f s = %.2f (target: no slower, 1 or less)\n", bc, bt, bc / bt }' \
        "$work/console/figures"
fi
