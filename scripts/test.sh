#!/usr/bin/env bash
# The whole test run on a fresh machine: packages, both builds, native tests, the tests under Wine
# (in-process and end to end), and a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# release: the tree that scripts/package.sh packs, so the package test only relinks it.
bash scripts/build.sh native win32 fuzz release

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
status=0

echo "== native tests"
ctest --test-dir build/native --output-on-failure -j "$(nproc)" 2>&1 | tee "$logs/native.log" || status=1

echo "== Windows build under Wine"
bash scripts/winenv.sh ctest --test-dir build/win32 --output-on-failure -j 2 2>&1 | tee "$logs/win32.log" \
    || status=1

echo "== fuzzing"
bash scripts/fuzz.sh "${LQ_FUZZ_SECONDS:-30}" 2>&1 | tee "$logs/fuzz.log" || status=1

passed=0
failed=0
for log in "$logs"/native.log "$logs"/win32.log; do
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
    if [ -z "$line" ]; then
        status=1
        continue
    fi
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
done
fuzz_failed=$(grep -c '^fuzz: FAILED' "$logs/fuzz.log" || true)
fuzz_passed=$(grep -c '^fuzz: ok' "$logs/fuzz.log" || true)
passed=$((passed + fuzz_passed))
failed=$((failed + fuzz_failed))
[ "$failed" -eq 0 ] || status=1
echo "tests: $passed passed, $failed failed"
exit $status
