#!/usr/bin/env bash
# The main job on a fresh machine: installs what is missing, builds both trees, decodes a sample
# JAM file with Quillet and plays a sample movie in Lumerin. Results go to out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh native win32
mkdir -p out/demo
for part in scripts/demo-quillet.sh scripts/demo-lumerin.sh; do
    [ -f "$part" ] && bash "$part"
done
