#!/usr/bin/env bash
# The whole test run on a fresh machine: packages, both builds, native tests, the tests under Wine
# (in-process and end to end), and a short fuzzing run; a closing summary that names every failed
# and skipped test. Logs and JUnit files stay in build/test-results/.
#   test.sh               everything once
#   test.sh --repeat N    after the builds, the Windows test tree N times (scripts/repeat-tests.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

repeat=
if [ "${1:-}" = "--repeat" ]; then
    repeat=${2:?usage: test.sh [--repeat N]}
fi

bash scripts/setup.sh
# release: the tree that scripts/package.sh packs, so the package test only relinks it.
bash scripts/build.sh native win32 fuzz release

if [ -n "$repeat" ]; then
    exec bash scripts/repeat-tests.sh "$repeat"
fi

# The logs and JUnit files of the last run stay here; the fuzzers' crash inputs stay in
# build/fuzz/crashes/.
results=$PWD/build/test-results
rm -rf "$results"
mkdir -p "$results"
status=0

echo "== native tests"
ctest --test-dir build/native --output-on-failure -j "$(nproc)" --output-junit "$results/native.xml" 2>&1 \
    | tee "$results/native.log" || status=1

echo "== Windows build under Wine"
# Every test that puts windows on screen has a display of its own. Two tests a CPU: much of a
# test's time is spent waiting for a program under Wine (on two cores, 4 jobs took two thirds of
# the time 2 jobs took, with the cores busy 95% of it).
bash scripts/winenv.sh ctest --test-dir build/win32 --output-on-failure -j "$((2 * $(nproc)))" \
    --output-junit "$results/win32.xml" 2>&1 | tee "$results/win32.log" || status=1

echo "== fuzzing"
bash scripts/fuzz.sh "${LQ_FUZZ_SECONDS:-30}" --output-junit "$results/fuzz.xml" 2>&1 \
    | tee "$results/fuzz.log" || status=1

# Counted from CTest's own results: a tree without results counts as one failure, and every
# failed or skipped test is named with what it said.
echo "== summary (logs and JUnit files in build/test-results)"
python3 scripts/junit_summary.py summary "$results/native.xml" "$results/win32.xml" "$results/fuzz.xml" \
    || status=1
exit $status
