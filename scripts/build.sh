#!/usr/bin/env bash
# Configures and builds both trees: build/native (Linux) and build/win32 (i686 Windows).
#   build.sh [native|win32|fuzz|release]...   (default: native win32)
# release: build/release, the programs alone as scripts/package.sh packs them.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
[ $# -gt 0 ] || set -- native win32
for tree in "$@"; do
    case "$tree" in
    native)
        cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build build/native -j "$jobs" ;;
    win32)
        cmake -S . -B build/win32 -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-i686.cmake" >/dev/null
        cmake --build build/win32 -j "$jobs" ;;
    release)
        # The programs a user gets, and nothing else: no tests, linked without symbols.
        cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLQ_TESTS=OFF -DLQ_STRIP=ON \
            -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-i686.cmake" >/dev/null
        # The linker writes its maps (linkmaps/, read by the package test) in the C locale's words.
        LC_ALL=C cmake --build build/release -j "$jobs" --target $(grep -v '^#' release/deliverables.txt | sed 's/\.exe$//') ;;
    fuzz)
        cmake -S . -B build/fuzz -G Ninja -DLQ_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
        cmake --build build/fuzz -j "$jobs" ;;
    *) echo "build.sh: unknown tree $tree" >&2; exit 2 ;;
    esac
done
