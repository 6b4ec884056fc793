#!/usr/bin/env bash
# Runs the Windows test tree (build/win32, under scripts/winenv.sh) N times in a row and prints per
# test the runs, failures, shortest and longest time and the failures' first lines.
#   repeat-tests.sh [--cpus LIST] [--busy] [--keep DIR] N [CTEST ARGS...]
#     --cpus LIST  run on those CPUs only (taskset -c LIST), e.g. 0,1 for a 2-core machine
#     --busy       with a CPU-bound loop beside the tests on the same CPUs
#     --keep DIR   keep each round's log and JUnit file in DIR
#   CTEST ARGS are passed on, e.g. -R e2e_ to repeat the end-to-end checks only.
# Exits with 1 when any round failed.
set -uo pipefail
cd "$(dirname "$0")/.."

cpus=
busy=0
keep=
while [ $# -gt 0 ]; do
    case "$1" in
    --cpus) cpus=$2; shift 2 ;;
    --busy) busy=1; shift ;;
    --keep) keep=$2; shift 2 ;;
    *) break ;;
    esac
done
rounds=${1:-}
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { sed -n '2,10p' "$0" >&2; exit 2; }
shift
[ -d build/win32 ] || { echo "repeat-tests: build/win32 is missing; run scripts/build.sh native win32" >&2; exit 2; }

if [ -n "$keep" ]; then
    mkdir -p "$keep"
    out=$(cd "$keep" && pwd)
else
    out=$(mktemp -d)
fi
pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")
busy_pid=
cleanup() {
    if [ -n "$busy_pid" ]; then
        kill "$busy_pid" 2>/dev/null
        wait "$busy_pid" 2>/dev/null
    fi
    [ -n "$keep" ] || rm -rf "$out"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
if [ "$busy" = 1 ]; then
    "${pin[@]}" sh -c 'while :; do :; done' &
    busy_pid=$!
fi

# Two jobs a CPU the rounds may use, as scripts/test.sh runs the tree.
jobs=${LQ_WIN32_JOBS:-$((2 * $("${pin[@]}" nproc)))}
status=0
files=()
for i in $(seq 1 "$rounds"); do
    name=$(printf 'round%03d' "$i")
    started=$(date +%s)
    "${pin[@]}" bash scripts/winenv.sh ctest --test-dir build/win32 --output-on-failure -j "$jobs" \
        --output-junit "$out/$name.xml" "$@" >"$out/$name.log" 2>&1
    code=$?
    [ "$code" -eq 0 ] || status=1
    echo "round $i of $rounds: ctest exit $code, $(($(date +%s) - started)) s"
    files+=("$out/$name.xml")
done
python3 scripts/junit_summary.py table "${files[@]}"
[ -z "$keep" ] || echo "logs and JUnit files: $out"
exit $status
