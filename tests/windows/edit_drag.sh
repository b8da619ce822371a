#!/usr/bin/env bash
# Runs `vsthost edit` on a Windows plug-in on the current X display, drags the
# editor's second slider up with xdotool and ends the edit with Ctrl-C.
# Succeeds when vsthost reported the drag as automation of parameter 1.
#
# usage: edit_drag.sh VSTHOST PLUGIN (a .dll or a Windows .vst3 bundle)
set -uo pipefail
vsthost=$1 plugin=$2
output=$(mktemp)
trap 'rm -f "$output"' EXIT

"$vsthost" edit "$plugin" >"$output" 2>&1 &
edit=$!
window=
for _ in $(seq 1 120); do
    window=$(xdotool search --name '^vstbridge$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.5
done
if [ -z "$window" ]; then
    kill -INT "$edit" 2>/dev/null
    wait "$edit"
    echo "no editor window appeared"
    cat "$output"
    exit 1
fi
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
# The second slider's handle sits at (59, 161) of the editor while its value is 0.
xdotool mousemove $((X + 59)) $((Y + 161)) sleep 0.3 mousedown 1 sleep 0.3 \
        mousemove $((X + 59)) $((Y + 120)) sleep 0.3 mousemove $((X + 59)) $((Y + 80)) sleep 0.3 mouseup 1
sleep 1
kill -INT "$edit"
wait "$edit"
status=$?
cat "$output"
((status == 0)) && grep -q '^automate 1 ' "$output"
