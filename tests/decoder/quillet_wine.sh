#!/usr/bin/env bash
# Quillet.exe under Wine against the native build on the same fixtures: the same images byte for
# byte in both modes, the same console text (with the C runtime's \r\n line ends), the same exit
# codes, and names taken from Windows paths.
#   quillet_wine.sh QUILLET_EXE NATIVE_BIN_DIR
set -uo pipefail
exe=$1
native=$2
for tool in "$native/mkjam" "$native/Quillet"; do
    [ -x "$tool" ] || { echo "missing native tool $tool (build the native tree first)"; exit 1; }
done
[ -n "${WINEPREFIX:-}" ] || { echo "run this under scripts/winenv.sh"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Off a console the progress is a line at most once a second: only its first and last lines are
# certain, whatever the load, so the comparison keeps those.
certain_progress() {
    printf '%s' "$1" | sed -E '/^Decoding frame ([0-9]+)\/([0-9]+)\r?$/{/^Decoding frame (1\/|([0-9]+)\/\2\r?$)/!d}'
}

# Runs the Windows program in folder $1 with the remaining arguments; sets out and code.
run_win() {
    local folder=$1
    shift
    out=$(cd "$folder" && wine "$exe" "$@" 2>/dev/null; echo "x exit=$?")
    code=${out##*x exit=}
    out=${out%x exit=*}
}
run_native() {
    local folder=$1
    shift
    out=$(cd "$folder" && "$native/Quillet" "$@"; echo "x exit=$?")
    code=${out##*x exit=}
    out=${out%x exit=*}
}

"$native/mkjam" --width 64 --height 48 --frames 12 --palette-every 3 --seed 4 "$work/mixed.jam"
"$native/mkjam" --width 33 --height 7 --frames 6 --mode self --palette-every 2 --seed 5 "$work/self.jam"
"$native/mkjam" --width 80 --height 30 --frames 6 --mode prev --seed 6 "$work/prev.jam"

for fixture in mixed self prev; do
    for option in "" /24; do
        label="$fixture ${option:-8-bit}"
        rm -rf "$work/n" "$work/w"
        mkdir "$work/n" "$work/w"
        run_native "$work/n" "../$fixture.jam" $option
        native_out=$out
        [ "$code" = 0 ] || fail "$label: native exit $code"
        run_win "$work/w" "..\\$fixture.jam" $option
        [ "$code" = 0 ] || fail "$label: exit $code"
        [ "$(certain_progress "$out")" = "$(certain_progress "${native_out//$'\n'/$'\r\n'}")" ] ||
            fail "$label: console text differs: $(printf '%q' "$out")"
        native_files=$(cd "$work/n" && ls)
        win_files=$(cd "$work/w" && ls)
        [ -n "$win_files" ] && [ "$native_files" = "$win_files" ] || fail "$label: files differ: $win_files"
        for f in $native_files; do
            cmp -s "$work/n/$f" "$work/w/$f" || fail "$label: $f differs"
        done
    done
done

# An independent reader agrees on the size and depth of a Windows-made image.
if command -v identify >/dev/null; then
    geometry=$(identify -format '%w %h %z %r' "$work/w/prev_0005.tga" 2>&1)
    [[ "$geometry" == "80 30 8 "*DirectClass* ]] || fail "identify reads $geometry"
fi

mkdir "$work/t"
run_win "$work/t"
[ "$code" = 0 ] || fail "usage: exit $code"
usage=$'Blood Omen: Legacy of Kain .JAM video decoder (test) by Velmorn\r\n\r\nUsage: Quillet <filename.jam> [options]\r\nOptions:\r\n    /24 - true-color output (8-bit paletted by default)\r\n'
[ "$out" = "$usage" ] || fail "usage text: $(printf '%q' "$out")"

for option in /? -h --help; do
    run_win "$work/t" "$option"
    [ "$code" = 0 ] && [ "$out" = "$usage" ] || fail "$option: $code $(printf '%q' "$out")"
done
run_win "$work/t" --version
version=$(sed -n 's/^#define LUMERIN_VERSION_TEXT "\(.*\)"$/\1/p' "$(dirname "$0")/../../version/Version.h")
[ "$code" = 0 ] && [ "$out" = "Quillet $version"$'\r\n' ] || fail "--version: $code $(printf '%q' "$out")"
[ -z "$(ls "$work/t")" ] || fail "usage and version left files: $(ls "$work/t")"

run_win "$work/t" missing.jam
[ "$code" = 1 ] && [ "$out" = $'ERROR: cannot open file!\r\nmissing.jam: No such file or directory\r\n' ] ||
    fail "missing file: $code $(printf '%q' "$out")"

printf 'JAM\001' >"$work/t/bad.jam"
head -c 12 /dev/zero >>"$work/t/bad.jam"
run_win "$work/t" bad.jam
[ "$code" = 1 ] && [ "$out" = $'ERROR: definitely not a JAM!\r\nbad.jam: no JAM signature at its start\r\n' ] ||
    fail "bad magic: $code $(printf '%q' "$out")"

# Cut inside frame 3: two images stay, no summary.
mkdir "$work/cut"
head -c 3000 "$work/prev.jam" >"$work/cut/cut.jam"
run_native "$work/cut" cut.jam
expected=${out//$'\n'/$'\r\n'}
run_win "$work/cut" cut.jam
[ "$code" = 1 ] || fail "cut file: exit $code"
[ "$out" = "$expected" ] || fail "cut file text: $(printf '%q' "$out")"
[[ "$out" == *ERROR:* && "$out" != *"Frames decoded"* ]] || fail "cut file: $(printf '%q' "$out")"
# Into a file: lines, and the error on one of its own, then the file and where it stopped.
(cd "$work/cut" && wine "$exe" cut.jam >log.txt 2>/dev/null)
[[ "$(cat "$work/cut/log.txt"; echo x)" == *$'Decoding frame 1/6\r\nERROR: '*$'!\r\ncut.jam: at byte 3000\r\nx' ]] ||
    fail "cut file into a file: $(printf '%q' "$(cat "$work/cut/log.txt")")"

# An image that cannot be created.
mkdir -p "$work/blocked/self_0002.tga"
run_win "$work/blocked" "..\\self.jam"
[ "$code" = 1 ] && [[ "$out" == *$'\nERROR: cannot write self_0002.tga!\r\nself_0002.tga: '?*$'\r\n' ]] ||
    fail "blocked image: $code $(printf '%q' "$out")"
[ -f "$work/blocked/self_0001.tga" ] || fail "blocked image: earlier images lost"

# A full Windows path with drive and backslashes: the images land in the working folder.
mkdir -p "$work/deep/in" "$work/deep/out"
cp "$work/self.jam" "$work/deep/in/intro.jam"
winpath=$(winepath -w "$work/deep/in/intro.jam" 2>/dev/null)
run_win "$work/deep/out" "$winpath" /24
[ "$code" = 0 ] && [ -f "$work/deep/out/intro_0000.tga" ] && [ -f "$work/deep/out/intro_0005.tga" ] ||
    fail "drive path $winpath: $code $(ls "$work/deep/out")"
[ "$(ls "$work/deep/in")" = intro.jam ] || fail "drive path: images next to the input"

[ "$failures" = 0 ] || { echo "$failures checks failed"; exit 1; }
echo "all checks passed"
