#!/usr/bin/env bash
# Converter benchmark (figures, not a test):
#  1. a 640x480, 25/1, 1000-frame movie with 22050 Hz 16-bit stereo sound, converted uncompressed
#     by the conversion thread under Wine, beside ffmpeg writing the same raw frames and PCM into an
#     uncompressed AVI natively;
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

work=$(mktemp -d "${TMPDIR:-/tmp}/lq-convert-bench.XXXXXX")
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

start=$(now)
ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s 640x480 -r 25 -i "$work/big.bgr" \
    -f s16le -ar 22050 -ac 2 -i "$work/big.pcm" -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le \
    "$work/ffmpeg.avi"
ffmpeg_s=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }')
rm -f "$work/ffmpeg.avi"

run_bench() { # source target -> key=value lines
    bash scripts/winenv.sh wine "$bench_exe" "Z:$(echo "$1" | tr / '\\')" "Z:$(echo "$2" | tr / '\\')" | tr -d '\r'
}
echo "converter bench: converting under Wine"
out=$(run_bench "$work/big.bik" "$work/big.avi")
lumerin_s=$(sed -n 's/^seconds=//p' <<<"$out")
[ -n "$lumerin_s" ] || { echo "converter bench: the conversion failed: $out" >&2; exit 1; }
frames=$(ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets \
    -of csv=p=0 "$work/big.avi")
rm -f "$work/big.avi" "$work/big.bik" "$work/big.bgr" "$work/big.pcm"
awk -v l="$lumerin_s" -v f="$ffmpeg_s" -v n="$frames" 'BEGIN {
    printf "converter: 640x480 25/1 with sound, %d frames: %.2f s, %.1f frames/s\n", n, l, n / l
    printf "ffmpeg (native, same frames and PCM): %.2f s, %.1f frames/s\n", f, 1000 / f
    printf "converter time / ffmpeg time: %.2f (target: within 2)\n", l / f
}'

echo "converter bench: making a 128x96 movie of 10,000 frames"
make_movie long 128 96 10000
out=$(run_bench "$work/long.bik" "$work/long.avi")
rm -f "$work/long.avi"
echo "converter: 10,000 frames in $(sed -n 's/^seconds=//p' <<<"$out") s"
echo "converter committed memory (KB) before the start: $(sed -n 's/^committed_kb_before=//p' <<<"$out")"
echo "converter committed memory (KB) at 10%, 20%, ... 90% of the frames: $(sed -n 's/^committed_kb_by_tenth=//p' <<<"$out")"
echo "converter working set (KB) at 10%, 20%, ... 90% of the frames: $(sed -n 's/^working_set_kb_by_tenth=//p' <<<"$out")"
