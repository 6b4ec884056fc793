#!/usr/bin/env bash
# The whole test run on a fresh machine: packages, both builds, native tests, the tests under Wine
# (in-process and end to end), and a short fuzzing run.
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

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
status=0

echo "== native tests"
ctest --test-dir build/native --output-on-failure -j "$(nproc)" --output-junit "$logs/native.xml" 2>&1 \
    | tee "$logs/native.log" || status=1

echo "== Windows build under Wine"
# The tests that need the display to themselves hold its lock and run one at a time.
bash scripts/winenv.sh ctest --test-dir build/win32 --output-on-failure -j "$(nproc)" \
    --output-junit "$logs/win32.xml" 2>&1 | tee "$logs/win32.log" || status=1

echo "== fuzzing"
bash scripts/fuzz.sh "${LQ_FUZZ_SECONDS:-30}" 2>&1 | tee "$logs/fuzz.log" || status=1

# Counts from CTest's own results; a tree without results counts as one failure.
read -r passed failed skipped < <(python3 scripts/junit_summary.py counts "$logs/native.xml" "$logs/win32.xml")
fuzz_failed=$(grep -c '^fuzz: FAILED' "$logs/fuzz.log" || true)
fuzz_passed=$(grep -c '^fuzz: ok' "$logs/fuzz.log" || true)
passed=$((passed + fuzz_passed))
failed=$((failed + fuzz_failed))
[ "$failed" -eq 0 ] || status=1
[ "$skipped" -eq 0 ] || echo "tests skipped: $skipped"
echo "tests: $passed passed, $failed failed"
exit $status
