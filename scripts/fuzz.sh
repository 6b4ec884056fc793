#!/usr/bin/env bash
# Runs every fuzz target in build/fuzz/bin for a fixed time, starting from its seed corpus
# (tests/fuzz/seeds/<target>/, when present). Prints "fuzz: ok <target>" or "fuzz: FAILED <target>".
#   fuzz.sh [SECONDS]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
status=0
shopt -s nullglob
for target in build/fuzz/bin/fuzz_*; do
    name=$(basename "$target")
    work=$(mktemp -d)
    seeds=()
    [ -d "tests/fuzz/seeds/$name" ] && seeds=("tests/fuzz/seeds/$name")
    [ -d "build/fuzz/seeds/$name" ] && seeds+=("build/fuzz/seeds/$name")
    if "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$work/" "$work" "${seeds[@]}" >"$work/log" 2>&1; then
        echo "fuzz: ok $name ($(grep -m1 -E 'stat::number_of_executed_units' "$work/log" | awk '{print $2}') runs in ${seconds}s)"
    else
        echo "fuzz: FAILED $name"
        tail -n 40 "$work/log"
        status=1
    fi
    rm -rf "$work"
done
exit $status
