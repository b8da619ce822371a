#!/usr/bin/env bash
# Fails when the library $1 is missing or needs a shared library other than
# the C++ runtime and Xlib.
set -euo pipefail
needed=$(objdump -p "$1" | awk '/NEEDED/ {print $2}')
unexpected=$(grep -vxE 'lib(X11|stdc\+\+|m|c|gcc_s)\.so\.[0-9]+' <<<"$needed" || true)
if [ -n "$unexpected" ]; then
    echo "$1 needs $unexpected" >&2
    exit 1
fi
