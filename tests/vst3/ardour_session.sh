#!/usr/bin/env bash
# Ardour's VST 3 scanner indexes every bundle of the build, then Ardour's
# headless Lua session tool adds each plug-in to a new session, sets a
# parameter, saves, reopens the session and reads the value back.
# ardour7-lua exits 0 whatever its script did, so the script's lines are read.
#     ardour_session.sh VST3_DIRECTORY NAME...
set -euo pipefail
vst3_dir=$(realpath "$1")
script_dir=$(cd "$(dirname "$0")" && pwd)
shift
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
for name in "$@"; do
    HOME=$home XDG_CACHE_HOME=$home/cache LD_LIBRARY_PATH=/usr/lib/ardour7 \
        /usr/lib/ardour7/ardour-vst3-scanner -q "$vst3_dir/$name.vst3" || true
done
output=$(cd "$home" && HOME=$home XDG_CACHE_HOME=$home/cache VST3_PATH="$vst3_dir" SESSION_DIR="$home/session" \
         VST3_PLUGINS="$*" ardour7-lua "$script_dir/ardour_session.lua" 2>&1 || true)
failed=0
for name in "$@"; do
    if grep -qx "added $name" <<<"$output" && grep -qx "restored $name 0.250000" <<<"$output"; then
        echo "ardour7-lua: $name added to a session, saved and restored"
    else
        echo "ardour7-lua: $name not added, saved and restored" >&2
        failed=1
    fi
done
((failed == 0)) || echo "$output" >&2
exit "$failed"
