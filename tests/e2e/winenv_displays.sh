#!/usr/bin/env bash
# scripts/winenv.sh started several times at once: every run gets a display of its own, served by
# the Xvfb that this very run started, and that Xvfb is gone when the run ends.
set -uo pipefail
winenv=$1
runs=${2:-4}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Inside each run: the display's listening socket belongs to the Xvfb that the winenv running us
# started (its child), and the server answers with the screen it was asked for.
probe='n=${DISPLAY#:}; pid=$(pgrep -P $PPID -x Xvfb);
    inode=$(awk -v p=/tmp/.X11-unix/X$n "\$8 == p { print \$7 }" /proc/net/unix | head -n 1);
    owner=no; [ -n "$pid" ] && [ -n "$inode" ] && ls -l /proc/$pid/fd 2>/dev/null | grep -q "socket:\[$inode\]" && owner=yes;
    echo "display=$DISPLAY pid=${pid:-none} owner=$owner geometry=$(xdotool getdisplaygeometry)";
    sleep 2'
for i in $(seq 1 "$runs"); do
    # A prefix is named so that winenv makes none: only the display is under test.
    env -u LQ_WINENV_DISPLAY LQ_WINENV_PREFIX="$dir/unused-prefix" bash "$winenv" bash -c "$probe" \
        >"$dir/run$i.out" 2>&1 &
done
wait

failed=0
displays=()
for i in $(seq 1 "$runs"); do
    line=$(grep '^display=' "$dir/run$i.out")
    if [ -z "$line" ]; then
        echo "FAIL run $i printed no display: $(tail -n 3 "$dir/run$i.out")"
        failed=1
        continue
    fi
    eval "$(tr ' ' '\n' <<<"${line% geometry=*}" | sed 's/^/local_/')"
    geometry=${line##* geometry=}
    displays+=("$local_display")
    if [ "$local_owner" != yes ] || [ "$geometry" != "1024 768" ]; then
        echo "FAIL run $i: display not served by its own 1024x768 Xvfb: $line"
        failed=1
    elif [ "$local_pid" != none ] && [ "$(cat /proc/$local_pid/comm 2>/dev/null)" = Xvfb ]; then
        echo "FAIL run $i: its Xvfb (pid $local_pid) still runs after the run ended"
        failed=1
    else
        echo "ok   run $i: $line"
    fi
done
unique=$(printf '%s\n' "${displays[@]}" | sort -u | wc -l)
if [ "${#displays[@]}" -ne "$runs" ] || [ "$unique" -ne "$runs" ]; then
    echo "FAIL $runs runs at once must get $runs different displays: ${displays[*]}"
    failed=1
else
    echo "ok   $runs runs at once, $unique different displays"
fi
exit $failed
