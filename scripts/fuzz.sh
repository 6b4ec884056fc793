#!/usr/bin/env bash
# Runs the fuzz targets of build/fuzz (its CTest tests, label fuzz) for a fixed time each, two at a
# time, each from its seed corpus (tests/fuzz/seeds/<target>/ and build/fuzz/seeds/<target>/, when
# present). Fails when the tree has no target.
#   fuzz.sh [SECONDS] [CTEST ARGS...]   every target (e.g. -R fuzz_jam for some), 30 s each by default
#   fuzz.sh --target PROGRAM            one target for LQ_FUZZ_SECONDS (30) s: what each test runs
# A target prints "fuzz: ok <target>" or "fuzz: FAILED <target>"; an input that made it fail is kept
# in build/fuzz/crashes/<target>/ and named in that line.
set -uo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--target" ]; then
    seconds=${1:-30}
    [[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { sed -n '2,9p' "$0" >&2; exit 2; }
    [ $# -eq 0 ] || shift
    [ -d build/fuzz ] || { echo "fuzz: FAILED: build/fuzz is missing; run scripts/build.sh fuzz"; exit 1; }
    LQ_FUZZ_SECONDS=$seconds exec ctest --test-dir build/fuzz -j 2 --no-tests=error \
        --timeout $((seconds + 120)) --output-on-failure "$@"
fi

target=${2:?usage: fuzz.sh --target PROGRAM}
seconds=${LQ_FUZZ_SECONDS:-30}
name=$(basename "$target")
# The tree's crashes/ folder, beside the bin/ folder of the target.
crashes="$(cd "$(dirname "$target")/.." && pwd)/crashes/$name"
mkdir -p "$crashes"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seeds=()
[ -d "tests/fuzz/seeds/$name" ] && seeds=("tests/fuzz/seeds/$name")
[ -d "${crashes%/crashes/*}/seeds/$name" ] && seeds+=("${crashes%/crashes/*}/seeds/$name")
mkdir "$work/corpus"
touch "$work/started"
if "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$work/corpus" "${seeds[@]}" >"$work/log" 2>&1; then
    echo "fuzz: ok $name ($(grep -m1 -E 'stat::number_of_executed_units' "$work/log" | awk '{print $2}') runs in ${seconds}s)"
    exit 0
fi
tail -n 40 "$work/log"
kept=$(find "$crashes" -type f -newer "$work/started" | sort | tr '\n' ' ')
echo "fuzz: FAILED $name: ${kept:+input kept as }${kept:-no input kept (see the log above)}"
[ -z "$kept" ] || echo "fuzz: replay it with $target ${kept%% *}"
exit 1
