#!/usr/bin/env bash
# Builds the release and writes dist/Lumerin-VERSION-win32.zip, and dist/SHA256SUMS beside it: one
# top folder Lumerin-VERSION/ with the programs of release/deliverables.txt (built in build/release:
# no tests, stripped) and the user's files of release/. The same commit gives the same bytes.
#   package.sh [--out DIR]   (default: dist)
set -euo pipefail
cd "$(dirname "$0")/.."
out=dist
while [ $# -gt 0 ]; do
    case "$1" in
    --out) out=$2; shift 2 ;;
    *) echo "usage: package.sh [--out DIR]" >&2; exit 2 ;;
    esac
done

version=$(sed -n 's/^#define LUMERIN_VERSION_TEXT "\([0-9.]*\)"$/\1/p' version/Version.h)
[ -n "$version" ] || { echo "package.sh: no version in version/Version.h" >&2; exit 1; }

# One packaging at a time per checkout: the release tree is shared.
mkdir -p build
exec 9>build/.release.lock
flock 9
bash scripts/build.sh release

# Entries carry the time of the last commit (or a fixed date outside git), not the build's.
stamp=$(git log -1 --format=%ct 2>/dev/null || echo 315532800)
mkdir -p "$out"
zip="$out/Lumerin-$version-win32.zip"
python3 scripts/make_zip.py "$zip" "Lumerin-$version" "$stamp" \
    $(grep -v '^#' release/deliverables.txt | sed 's|^|build/release/bin/|') \
    release/README.txt release/CHANGES.txt release/LICENSE.txt release/THIRD-PARTY-NOTICES.txt release/associate.cmd release/unassociate.cmd \
    release/lumerin-wine.sh
# The checksum file names the zip as it lies beside it, so that `sha256sum -c SHA256SUMS` in that
# folder checks it.
(cd "$out" && sha256sum -- "$(basename -- "$zip")" >SHA256SUMS.part && mv SHA256SUMS.part SHA256SUMS)
echo "package.sh: wrote $zip and $out/SHA256SUMS"
