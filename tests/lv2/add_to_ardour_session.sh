#!/usr/bin/env bash
# Ardour's headless Lua session tool adds every LV2 plug-in of the build to a
# new session. ardour7-lua exits 0 whatever its script did, so the script's
# lines are read.
#     add_to_ardour_session.sh LV2_DIRECTORY NAME...
set -euo pipefail
lv2_dir=$1
script_dir=$(cd "$(dirname "$0")" && pwd)
shift
session=$(mktemp -d)
trap 'rm -rf "$session"' EXIT
output=$(cd "$session" && LV2_PATH="$lv2_dir" SESSION_DIR="$session/session" LV2_PLUGINS="$*" \
         ardour7-lua "$script_dir/add_to_ardour_session.lua" 2>&1 || true)
failed=0
for name in "$@"; do
    if grep -qx "added $name" <<<"$output"; then
        echo "ardour7-lua: $name added to a session"
    else
        echo "ardour7-lua: $name not added" >&2
        failed=1
    fi
    # The saved session keeps the plug-in by its URI.
    if ! grep -q "urn:effect-suite:$name\"" "$session/session/lv2_plugins.ardour" 2>/dev/null; then
        echo "ardour7-lua: $name missing from the saved session" >&2
        failed=1
    fi
done
((failed == 0)) || echo "$output" >&2
exit "$failed"
