#!/usr/bin/env bash
# Converter benchmark (figures, not a test):
#  1. a 640x480, 25/1, 1000-frame movie with 22050 Hz 16-bit stereo sound, converted uncompressed
#     by the conversion thread under Wine, beside the same AVI file interface calls without the
#     movie (the floor the interface sets) and ffmpeg writing the same raw frames and PCM into an
#     uncompressed AVI natively, and the conversion's decode and flip alone (where the time above the
#     floor goes); the last line of this part is the converter's ratio to the floor;
#  2. the converter's private memory over a 10,000-frame conversion (small frames: the question is
#     whether the frame loop allocates, not how big a frame is);
#  3. LumerinConvert beside the conversion thread;
#     (parts 1-3: every figure a whole process's wall time, in one Wine session)
#  4. whole-process wall times: where a conversion's time goes after its finished line; -f png
#     against ffmpeg writing the same raw frames as PNG (frames a second and bytes), -f tga against
#     a plain loop under Wine writing the same bytes to as many files; -j 4 against -j 1 on 8
#     movies of 300 frames and on 32 of 30, -j 8 on 16 of 300 (8 cores or more), with the outputs
#     compared; --info on 100 movies against opening and closing each once in one process.
#  5. AVI 2.0 on a tmpfs (/dev/shm): full frames through the converter's AVI 2.0 writer against a
#     plain loop writing the same chunks in the same sizes, and per frame against the AVI file
#     interface's calls; LumerinConvert writing AVI 2.0 against LumerinConvert writing through the
#     AVI file interface, the same movie. Every figure is a whole process's wall time.
#  6. (--past-4gib alone) once: a five-minute 640x480 30/1 movie with 44.1 kHz 16-bit stereo
#     sound, 8.3 GB in full frames, converted by LumerinConvert and by the conversion thread as
#     the dialog runs it, every frame and sample checked with ffmpeg, the duration with GStreamer
#     (gst-discoverer-1.0); skipped with a message when 30 GB are not free in LQ_BENCH_DIR.
#     Then (--past-4gib-wav alone too) a movie of 6 h 20 min of 48 kHz 16-bit stereo sound
#     (4.1 GiB, tiny pictures) converted by LumerinConvert -f wav: the WAV's form, size and time,
#     its sound checked sample for sample with ffmpeg and its length with ffprobe; skipped with a
#     message when 12 GB are not free.
#   converter.sh [--conversion | --sequences | --avi2 | --past-4gib | --past-4gib-wav]
#   (one part alone: items 1-3, 4, 5 or 6 above)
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

part=${1:-}
case "$part" in ""|--conversion|--sequences|--avi2|--past-4gib|--past-4gib-wav) ;; *) echo "usage: converter.sh [--conversion | --sequences | --avi2 | --past-4gib | --past-4gib-wav]" >&2; exit 2 ;; esac
if [ -z "$part" ] || [ "$part" = --conversion ]; then
# Parts 1-3 run in one Wine session, its server kept running (wineserver -p) as in part 4; every
# figure is a process's wall time from its start to its exit, Wine's start of the process included,
# never a time a program prints of itself.
echo "converter bench: making the 640x480 movie (1000 frames)"
make_movie big 640 480 1000
make_movie long 128 96 10000
convert_exe=$win32/bin/LumerinConvert.exe
mkdir "$work/console"
if [ -e "$convert_exe" ]; then cp "$convert_exe" "$(dirname "$bench_exe")/binkw32.dll" "$work/console/"; fi
cat >"$work/runs13.sh" <<'RUNS'
set -e
work=$1 bench_exe=$2
win() { echo "Z:$(echo "$1" | tr / '\\')"; }
wine "$bench_exe" -h </dev/null >/dev/null 2>&1 || true
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
wine "$bench_exe" -h </dev/null >/dev/null 2>&1 || true
# wall COMMAND...: runs it, prints its wall time in seconds; its output goes to $work/out.
wall() {
    local start; start=$(date +%s.%N)
    "$@" >"$work/out" 2>&1 || { echo "failed: $* $(tr -d '\r' <"$work/out")" >&2; return 1; }
    awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }'
}
# Part 1: five runs of each, alternating, since the machine may be busy.
for run in 1 2 3 4 5; do
    ffmpeg=$(wall ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s 640x480 -r 25 -i "$work/big.bgr" \
        -f s16le -ar 22050 -ac 2 -i "$work/big.pcm" -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le "$work/ffmpeg.avi")
    rm -f "$work/ffmpeg.avi"
    thread=$(wall wine "$bench_exe" "$(win "$work/big.bik")" "$(win "$work/big.avi")")
    [ "$run" = 5 ] || rm -f "$work/big.avi"
    floor=$(wall wine "$bench_exe" --avi-floor 640 480 1000 "$(win "$work/floor.avi")")
    rm -f "$work/floor.avi"
    echo "part1 $ffmpeg $thread $floor"
done
echo "frames $(ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$work/big.avi")"
rm -f "$work/big.avi"
# Where the converter's time above the floor goes: its Bink calls alone, and with the flip into
# the DIB, no AVI writes; and the writes under the AVI file interface, plain and buffered.
for run in 1 2 3; do
    echo "decode $(wall wine "$bench_exe" --decode-only "$(win "$work/big.bik")" --no-flip) $(wall wine "$bench_exe" --decode-only "$(win "$work/big.bik")")"
    echo "writes $(wall wine "$bench_exe" --write-floor plain "$(win "$work/floor.bin")") $(wall wine "$bench_exe" --write-floor mmio "$(win "$work/floor.bin")")"
done
# Part 2: the memory over a long conversion (figures the program samples; its time is the wall).
echo "long $(wall wine "$bench_exe" "$(win "$work/long.bik")" "$(win "$work/long.avi")") $(tr -d '\r' <"$work/out" | tr '\n' ' ')"
rm -f "$work/long.avi"
# Part 3: LumerinConvert beside the conversion thread, the same movie, three runs each.
if [ -e "$work/console/LumerinConvert.exe" ]; then
    for run in 1 2 3; do
        thread=$(wall wine "$bench_exe" "$(win "$work/big.bik")" "$(win "$work/thread.avi")")
        rm -f "$work/thread.avi"
        console=$(cd "$work/console" && wall wine LumerinConvert.exe -o ../console.avi ../big.bik)
        rm -f "$work/console.avi"
        echo "part3 $thread $console"
    done
fi
wineserver -k || true
RUNS
bash scripts/winenv.sh bash "$work/runs13.sh" "$work" "$PWD/$bench_exe" | tr -d '\r' | tee "$work/figures13"
rm -f "$work/big.bgr" "$work/big.pcm" "$work/big.bik" "$work/long.bik"
awk '
    function best(a, b) { return a == "" || b < a ? b : a }
    $1 == "part1" { ff = ff " " $2; th = th " " $3; fl = fl " " $4; fb = best(fb, $2); tb = best(tb, $3); ab = best(ab, $4) }
    $1 == "frames" { n = $2 }
    $1 == "decode" { dn = best(dn, $2); df = best(df, $3) }
    $1 == "writes" { wp = wp " " $2; wm = wm " " $3 }
    $1 == "long" { long = $2; for (i = 3; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] } }
    $1 == "part3" { p3t = best(p3t, $2); p3c = best(p3c, $3); p3 = p3 sprintf(" run %d: thread %s s, LumerinConvert %s s;", ++k, $2, $3) }
    END {
        printf "converter under Wine (the conversion thread, whole process), 640x480 25/1 with sound, %d frames:%s s; best %.2f s, %.0f frames/s\n", n, th, tb, n / tb
        printf "ffmpeg natively, same raw frames and PCM to uncompressed AVI:%s s; best %.2f s\n", ff, fb
        printf "converter time / ffmpeg time, best of each: %.2f\n", tb / fb
        printf "1000 writes of 640x480x3 bytes under Wine, whole processes: WriteFile%s s, buffered mmio (as the AVI file interface writes)%s s\n", wp, wm
        printf "AVI interface floor under Wine (the converter'"'"'s AVI calls, no movie, whole process):%s s; best %.2f s\n", fl, ab
        printf "above the floor: %.2f s; whole processes, best of 3: the decode alone (BinkDoFrame, BinkGetTrackData, BinkCopyToBuffer) %.2f s, with the flip into the DIB %.2f s (the flip %.2f s)\n", tb - ab, dn, df, df - dn
        printf "converter / AVI interface floor: %.2f (target: within 1.15)\n", tb / ab
        printf "converter: 10,000 frames of 128x96 in %s s (whole process)\n", long
        printf "converter committed memory (KiB) before the start: %s\n", v["committed_kb_before"]
        printf "converter committed memory (KiB) at 10%%, 20%%, ... 90%% of the frames: %s\n", v["committed_kb_by_tenth"]
        printf "converter working set (KiB) at 10%%, 20%%, ... 90%% of the frames: %s\n", v["working_set_kb_by_tenth"]
        if (k) {
            printf "LumerinConvert beside the conversion thread, 640x480, 1000 frames, whole processes:%s\n", p3
            printf "LumerinConvert / conversion thread, best of three each: %.2f s / %.2f s = %.2f (target: no slower, 1 or less)\n", p3c, p3t, p3c / p3t
        }
    }' "$work/figures13"
fi

if [ -z "$part" ] || [ "$part" = --sequences ]; then
# ---- image sequences, -j and --info: whole-process wall times -------------------------------------
# Every figure here is a process's wall time from its start to its exit, as a user waits for it,
# never a time a program prints of itself. Everything is on the same file system (LQ_BENCH_DIR; a
# tmpfs such as /dev/shm keeps the disk out of the figures) and on the cores this script is given
# (run it under taskset to choose them; the count is printed). Wine's server is kept running for
# the whole part (wineserver -p): otherwise it ends a few seconds after its last program, and a
# run after a native one (ffmpeg) would pay its start, seconds under load, as no batch does.
# Two pictures: a Mandelbrot zoom (detailed, like rendered movie frames) and the test pattern of
# parts 1-3 (large flat areas). ffmpeg gets the raw frames mkmovie was built from.
convert_exe=$win32/bin/LumerinConvert.exe
[ -e "$convert_exe" ] || { echo "converter bench: $convert_exe is missing" >&2; exit 1; }
seq=$work/seq
mkdir -p "$seq"
cp "$convert_exe" "$(dirname "$bench_exe")/binkw32.dll" "$seq/"
for picture in mandelbrot testsrc; do
    ffmpeg -v error -f lavfi -i "$picture=size=640x480:rate=25" -frames:v 300 -pix_fmt bgr24 -f rawvideo \
        "$seq/$picture.bgr"
done
ffmpeg -v error -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=12" -ac 2 -f s16le "$seq/sound.pcm"
for picture in mandelbrot testsrc; do
    "$mkmovie" -o "$seq/$picture.bik" -s 640x480 -r 25/1 -f "$seq/$picture.bgr" -a "$seq/sound.pcm" -R 22050 -b 16 -c 2
done
# 30-frame movies: the first 30 frames of the same picture and their sound.
head -c $((640 * 480 * 3 * 30)) "$seq/mandelbrot.bgr" >"$seq/short.bgr"
head -c $((22050 * 4 * 30 / 25)) "$seq/sound.pcm" >"$seq/short.pcm"
"$mkmovie" -o "$seq/short.bik" -s 640x480 -r 25/1 -f "$seq/short.bgr" -a "$seq/short.pcm" -R 22050 -b 16 -c 2
rm -f "$seq/short.bgr" "$seq/short.pcm"
cat >"$seq/runs.sh" <<'RUNS'
set -e
cd "$1"; bench_exe=$2
# The prefix first; once its server has ended, a server that stays, with no streams of ours (one
# that held this script's pipes would keep them open); then one run to start its services.
wine LumerinConvert.exe -h </dev/null >/dev/null 2>&1 || true
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
wine LumerinConvert.exe -h </dev/null >/dev/null 2>&1 || true
images_bytes() { find "$1" -name "*_[0-9][0-9][0-9][0-9].$2" -printf '%s\n' | awk '{ n += $1 } END { print n + 0 }'; }
# wall COMMAND...: runs it, prints its wall time in seconds.
wall() {
    local start; start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
    awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }'
}
# Where the wall time of a conversion goes: from the start to its finished line, and from that
# line to the process's exit (ending, freeing, closing).
python3 - <<'PY'
import subprocess, time, shutil, os
for fmt in ("avi", "png", "tga", "wav"):
    for run in range(3):
        for n in ("mandelbrot", "mandelbrot.avi", "mandelbrot.wav"):
            if os.path.isdir(n): shutil.rmtree(n)
            elif os.path.exists(n): os.remove(n)
        t0 = time.monotonic()
        p = subprocess.Popen(["wine", "LumerinConvert.exe", "-f", fmt, "mandelbrot.bik"], stderr=subprocess.PIPE,
                             stdout=subprocess.DEVNULL)
        line_at = None
        for line in p.stderr:
            if b" -> " in line:
                line_at = time.monotonic()
        p.wait()
        t1 = time.monotonic()
        print("tail %s %d %.3f %.3f" % (fmt, run, t1 - t0, t1 - (line_at or t0)), flush=True)
for n in ("mandelbrot", "mandelbrot.avi", "mandelbrot.wav"):
    if os.path.isdir(n): shutil.rmtree(n)
    elif os.path.exists(n): os.remove(n)
PY
echo "start $(wall wine LumerinConvert.exe --version)"
for picture in mandelbrot testsrc; do
    for run in 1 2 3; do
        rm -rf "$picture" ff; mkdir ff
        ours=$(wall wine LumerinConvert.exe --quiet -f png "$picture.bik")
        theirs=$(wall ffmpeg -v error -f rawvideo -pix_fmt bgr24 -s 640x480 -r 25 -i "$picture.bgr" -f image2 ff/f_%04d.png)
        echo "png $picture $run $ours $theirs $(images_bytes "$picture" png) $(images_bytes ff png)"
    done
    rm -rf "$picture" ff
done
for run in 1 2 3; do
    rm -rf testsrc plain; mkdir plain
    ours=$(wall wine LumerinConvert.exe --quiet -f tga testsrc.bik)
    plain=$(wall wine "$bench_exe" --write-files 300 $((18 + 640 * 480 * 3)) plain)
    echo "tga testsrc $run $ours $plain $(images_bytes testsrc tga) $(find plain -type f -printf '%s\n' | awk '{ n += $1 } END { print n }')"
done
rm -rf testsrc plain
# -j: copies of one movie (a file named twice is converted once, so copies, not links), AVI as by
# default; -j 1 and then -j N, three times; the outputs' checksums compared.
jobs_rows() { # label movie count jobs
    local label=$1 movie=$2 count=$3 jobs=$4 i names=() t
    for i in $(seq 1 "$count"); do cp "$movie.bik" "c$i.bik"; names+=("c$i.bik"); done
    for run in 1 2 3; do
        for j in 1 "$jobs"; do
            rm -rf "j$j"
            t=$(wall wine LumerinConvert.exe --quiet -j "$j" -d "j$j" "${names[@]}")
            echo "jobs $label $j $t $(cd "j$j" && sha256sum c*.avi | sha256sum | cut -c1-16) $(ls "j$j" | wc -l)"
            rm -rf "j$j"
        done
    done
    rm -f c*.bik
}
cpus=$(nproc)
jobs_rows "8x300" mandelbrot 8 4
jobs_rows "32x30" short 32 4
if [ "$cpus" -ge 8 ]; then jobs_rows "16x300" mandelbrot 16 8; fi
# --info on 100 movies against opening and closing each once with the library in one process.
names=()
for i in $(seq 1 100); do cp short.bik "i$i.bik"; names+=("i$i.bik"); done
for run in 1 2 3; do
    echo "info $run $(wall wine LumerinConvert.exe --info "${names[@]}") $(wall wine "$bench_exe" --open-close "${names[@]}")"
done
rm -f i*.bik
wineserver -k || true
RUNS
cpus=$(nproc)
load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "converter bench: wall times on $cpus cores (load average $load): -f png against ffmpeg, -f tga against a plain loop, -j, --info"
bash scripts/winenv.sh bash "$seq/runs.sh" "$seq" "$PWD/$bench_exe" | tee "$seq/figures"
awk -v cpus="$cpus" '
    function best(a, b) { return a == "" || b < a ? b : a }
    $1 == "tail" { tw[$2] = best(tw[$2], $4); tt[$2] = (tt[$2] == "" || $5 > tt[$2]) ? $5 : tt[$2] }
    $1 == "start" { start = $2 }
    $1 == "png" { k = $2; po[k] = best(po[k], $4); pf[k] = best(pf[k], $5); pb[k] = $6; fb[k] = $7 }
    $1 == "tga" { to = best(to, $4); tp = best(tp, $5) }
    $1 == "jobs" { key = $2 " " $3; js[key] = best(js[key], $4); jh[key] = $5; jn[key] = $6; if ($3 != 1) jj[$2] = $3 }
    $1 == "info" { io = best(io, $3); ic = best(ic, $4) }
    END {
        printf "Wine start and exit of LumerinConvert --version: %.3f s\n", start
        for (f in tw)
            printf "-f %s, 640x480, 300 frames: best wall %.3f s; from its finished line to its exit at most %.3f s\n", f, tw[f], tt[f]
        for (k in po)
            printf "-f png %s, best of 3 by wall time: LumerinConvert %.0f frames/s, ffmpeg image2 %.0f frames/s (%d cores): speed %.2f of ffmpeg'"'"'s (goal 1 or more); images %.1f MB against %.1f MB: size %.3f of ffmpeg'"'"'s (goal 1.10 or less)\n", k, 300 / po[k], 300 / pf[k], cpus, pf[k] / po[k], pb[k] / 1e6, fb[k] / 1e6, pb[k] / fb[k]
        printf "-f tga, best of 3 by wall time: LumerinConvert %.3f s, a plain loop under Wine writing the same bytes to 300 files %.3f s: %.2f of the loop (goal 1.15 or less)\n", to, tp, to / tp
        for (l in jj) {
            n = jj[l]; one = js[l " 1"]; many = js[l " " n]
            goal = l == "8x300" ? "3.3" : (l == "32x30" ? "3" : "6")
            printf "-j %d against -j 1 on %s movies (AVI), best of 3 by wall time: %.2f s against %.2f s: %.2f times faster (goal %s or more, %d cores); outputs %s (%d and %d files)\n", n, l, many, one, one / many, goal, cpus, (jh[l " 1"] == jh[l " " n] ? "byte-identical" : "DIFFERENT"), jn[l " 1"], jn[l " " n]
        }
        if (!("16x300" in jj)) printf "-j 8 on 16 movies: not run, %d cores (it needs 8 or more)\n", cpus
        printf "--info on 100 movies, best of 3 by wall time: %.3f s, opening and closing each once in one process %.3f s: %.2f (goal 1.5 or less)\n", io, ic, io / ic
    }' "$seq/figures"
fi

# ---- AVI 2.0 ------------------------------------------------------------------------------------
# On a tmpfs, so that the figures are the programs' and not the disk's. Five runs of each,
# alternating, inside one Wine session (its server started once); every time is a whole process's
# wall time, Wine's start of the process included.
if [ -z "$part" ] || [ "$part" = --avi2 ]; then
shm=${LQ_BENCH_TMPFS:-/dev/shm}
[ -d "$shm" ] && [ "$(df -P "$shm" | awk 'NR == 2 { print $4 }')" -gt $((9 << 20)) ] ||
    { echo "converter bench: AVI 2.0 needs a tmpfs with 9 GB free (LQ_BENCH_TMPFS, default /dev/shm)" >&2; exit 1; }
avi2=$(mktemp -d "$shm/lq-avi2-bench.XXXXXX")
trap 'rm -rf "$work" "$avi2"' EXIT
echo "converter bench: AVI 2.0 on $shm (640x480, 25/1, 22050 Hz 16-bit stereo)"
ffmpeg -v error -f lavfi -i "testsrc=size=640x480:rate=25" -frames:v 1000 -pix_fmt bgr24 -f rawvideo "$avi2/movie.bgr"
ffmpeg -v error -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=40" -ac 2 -f s16le "$avi2/movie.pcm"
"$mkmovie" -o "$avi2/movie.bik" -s 640x480 -r 25/1 -f "$avi2/movie.bgr" -a "$avi2/movie.pcm" -R 22050 -b 16 -c 2
rm -f "$avi2/movie.bgr" "$avi2/movie.pcm"
cp "$win32/bin/LumerinConvert.exe" "$(dirname "$bench_exe")/binkw32.dll" "$avi2/"
cat >"$avi2/runs.sh" <<'RUNS'
set -e
cd "$1"; bench_exe=$2
wall() { local start; start=$(date +%s.%N); "$@" >/dev/null 2>&1 || return 1; awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }'; }
wine "$bench_exe" -h >/dev/null 2>&1 || true   # the server and desktop, once
for run in 1 2 3 4 5; do
    loop=$(wall wine "$bench_exe" --chunk-loop 640 480 4000 'loop.bin'); rm -f loop.bin
    writer=$(wall wine "$bench_exe" --avi2-writer 640 480 4000 'writer.avi'); rm -f writer.avi
    # The AVI file interface cannot pass 2 GiB: 2000 frames, compared per frame.
    floor=$(wall wine "$bench_exe" --avi-floor 640 480 2000 'floor.avi'); rm -f floor.avi
    today=$(wall wine LumerinConvert.exe -o today.avi movie.bik)
    # The same movie as AVI 2.0: the RIFF switch at 512 MiB puts it past the lowered limit.
    avi2=$(LQ_RIFF_SWITCH_BYTES=536870912 wall wine LumerinConvert.exe -o avi2.avi movie.bik)
    [ "$run" = 5 ] || rm -f today.avi avi2.avi
    echo "$loop $writer $floor $today $avi2"
done
RUNS
bash scripts/winenv.sh bash "$avi2/runs.sh" "$avi2" "$PWD/$bench_exe" | tee "$avi2/figures"
# What the two conversions wrote: AVI 1.0 and AVI 2.0 of every frame.
kinds=$(for f in today avi2; do
    riffs=$(python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); print(d.count(b"AVIX"))' "$avi2/$f.avi")
    frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$avi2/$f.avi")
    echo "$f: $frames frames, $riffs RIFF 'AVIX' chunks;"
done | tr '\n' ' ')
awk -v kinds="$kinds" '
    { for (i = 1; i <= 5; i++) { v = $i; if (NR == 1 || v < b[i]) b[i] = v; all[i] = all[i] " " v } }
    END {
        printf "AVI 2.0 writer, 4000 full frames with sound (3.7 GB): %s s; a plain loop writing the same chunks: %s s\n", all[2], all[1]
        printf "AVI 2.0 writer / plain loop, best of 5 each: %.2f s / %.2f s = %.3f (goal 1.10 or less)\n", b[2], b[1], b[2] / b[1]
        printf "AVI file interface calls, 2000 frames: %s s; per frame: AVI 2.0 writer %.3f ms, AVI file interface %.3f ms: %.2f (goal 1 or less)\n", all[3], b[2] / 4 , b[3] / 2, (b[2] / 4000) / (b[3] / 2000)
        printf "LumerinConvert, the same 1000-frame movie: through the AVI file interface %s s, as AVI 2.0 %s s\n", all[4], all[5]
        printf "LumerinConvert AVI 2.0 / AVI file interface, best of 5 each: %.2f s / %.2f s = %.3f (goal 1 or less); %s\n", b[5], b[4], b[5] / b[4], kinds
    }' "$avi2/figures"
rm -rf "$avi2"
fi

# ---- past 4 GiB, once ---------------------------------------------------------------------------
# A five-minute movie of 9000 frames: the movie itself (full frames, as the stand-in stores them)
# and two AVI files of 8.3 GB each, in LQ_BENCH_DIR.
if [ "$part" = --past-4gib ]; then
free_kb=$(df -P "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -lt $((30 << 20)) ]; then
    echo "converter bench: past 4 GiB skipped: $(dirname "$work") has $((free_kb >> 20)) GB free, the movie and two conversions take 30 GB"
    exit 0
fi
command -v gst-discoverer-1.0 >/dev/null || { echo "converter bench: gst-discoverer-1.0 is missing (scripts/setup.sh installs it)" >&2; exit 1; }
echo "converter bench: past 4 GiB: a five-minute 640x480 30/1 movie with 44.1 kHz 16-bit stereo sound"
pictures() { ffmpeg -v error -f lavfi -i "testsrc2=size=640x480:rate=30" -frames:v 9000 -pix_fmt bgr24 -f rawvideo -; }
ffmpeg -v error -f lavfi -i "sine=frequency=523:sample_rate=44100:duration=300" -ac 2 -f s16le "$work/five.pcm"
pictures | "$mkmovie" -o "$work/five.bik" -s 640x480 -r 30/1 -f - -a "$work/five.pcm" -R 44100 -b 16 -c 2
want_video=$(pictures | md5sum | cut -d' ' -f1)
want_sound=$(md5sum <"$work/five.pcm" | cut -d' ' -f1)
mkdir "$work/console"
cp "$win32/bin/LumerinConvert.exe" "$(dirname "$bench_exe")/binkw32.dll" "$work/console/"
# Both inside one Wine session, its server started first: the times are the conversions'.
cat >"$work/console/runs.sh" <<'RUNS'
set -e
cd "$1"; bench_exe=$2
wall() { local start; start=$(date +%s.%N); "$@" >&2 || return 1; awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }
wine "$bench_exe" -h >/dev/null 2>&1 || true
console=$(wall wine LumerinConvert.exe -o ../console.avi ../five.bik)
thread=$(wall wine "$bench_exe" "Z:$(echo "$1/../five.bik" | tr / '\\')" "Z:$(echo "$1/../thread.avi" | tr / '\\')")
echo "$console $thread"
RUNS
read -r console_wall thread_wall < <(bash scripts/winenv.sh bash "$work/console/runs.sh" "$work/console" "$PWD/$bench_exe" 2>/dev/null | tr -d '\r' | tail -1)
for f in console thread; do
    avi=$work/$f.avi
    frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$avi")
    video=$(ffmpeg -v error -i "$avi" -map 0:v -f rawvideo -pix_fmt bgr24 - | md5sum | cut -d' ' -f1)
    sound=$(ffmpeg -v error -i "$avi" -map 0:a -f s16le - | md5sum | cut -d' ' -f1)
    duration=$(gst-discoverer-1.0 "$avi" | sed -n 's/^ *Duration: //p' | head -1)
    echo "$f: $(stat -c %s "$avi") bytes; ffprobe counts $frames frames (9000 in the movie); the frames $([ "$video" = "$want_video" ] && echo "equal" || echo "DIFFER FROM") the movie's, the sound $([ "$sound" = "$want_sound" ] && echo "equals" || echo "DIFFERS FROM") the movie's sample for sample; GStreamer's duration $duration"
    rm -f "$avi"
done
echo "past 4 GiB: LumerinConvert $console_wall s, the conversion thread $thread_wall s (whole processes' wall time)"
rm -rf "$work"/five.* "$work/console"
fi

# ---- a WAV past 4 GiB, once ---------------------------------------------------------------------
# 228 000 frames of 16x16 at 10 a second with 19 200 bytes of sound each: the movie and the WAV
# of 4.1 GiB each, in LQ_BENCH_DIR.
if [ "$part" = --past-4gib ] || [ "$part" = --past-4gib-wav ]; then
free_kb=$(df -P "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -lt $((12 << 20)) ]; then
    echo "converter bench: WAV past 4 GiB skipped: $(dirname "$work") has $((free_kb >> 20)) GB free, the movie and its WAV take 12 GB"
    exit 0
fi
echo "converter bench: WAV past 4 GiB: 6 h 20 min of 48 kHz 16-bit stereo sound"
ffmpeg -v error -f lavfi -i "testsrc2=size=16x16:rate=10" -frames:v 228000 -pix_fmt bgr24 -f rawvideo "$work/long.bgr"
long_sound() { ffmpeg -v error -f lavfi -i "sine=frequency=523:sample_rate=48000:duration=22800" -ac 2 -f s16le -; }
long_sound | "$mkmovie" -o "$work/long.bik" -s 16x16 -r 10/1 -f "$work/long.bgr" -a - -R 48000 -b 16 -c 2
rm -f "$work/long.bgr"
want_sound=$(long_sound | md5sum | cut -d' ' -f1)
mkdir "$work/wav"
cp "$win32/bin/LumerinConvert.exe" "$(dirname "$bench_exe")/binkw32.dll" "$work/wav/"
cat >"$work/wav/runs.sh" <<'RUNS'
set -e
cd "$1"
wine LumerinConvert.exe -h >/dev/null 2>&1 || true
start=$(date +%s.%N)
wine LumerinConvert.exe -f wav -o ../long.wav ../long.bik >&2
end=$(date +%s.%N)
# -n over the WAV just written: it holds the whole movie.
wine LumerinConvert.exe -n -f wav -o ../long.wav ../long.bik >../again.txt 2>&1 || true
awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f\n", b - a }'
RUNS
wav_wall=$(bash scripts/winenv.sh bash "$work/wav/runs.sh" "$work/wav" 2>/dev/null | tr -d '\r' | tail -1)
wav=$work/long.wav
form=$(head -c 4 "$wav")
size=$(stat -c %s "$wav")
sound=$(ffmpeg -v error -i "$wav" -f s16le - | md5sum | cut -d' ' -f1)
probed=$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration_ts -of csv=p=0 "$wav")
echo "WAV past 4 GiB: $size bytes ($form header; 80 + 4377600000 wanted), in $wav_wall s ($(awk -v s="$size" -v t="$wav_wall" 'BEGIN { printf "%.0f", s / t / 1e6 }') MB/s, a whole process's wall time); ffprobe reads $probed (codec, rate, channels, samples: 1094400000 wanted); the sound $([ "$sound" = "$want_sound" ] && echo "equals" || echo "DIFFERS FROM") the movie's sample for sample; -n then says: $(tr -d '\r' <"$work/again.txt" | grep -v '^$' | tail -1)"
rm -rf "$work"/long.* "$work/wav" "$work/again.txt"
fi
