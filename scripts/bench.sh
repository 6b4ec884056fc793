#!/usr/bin/env bash
# Runs the benchmarks (not part of the tests): each bench/*.sh prints what it measured.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh native win32
for b in bench/*.sh; do
    echo "== $b"
    bash "$b"
done
