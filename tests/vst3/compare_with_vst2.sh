#!/usr/bin/env bash
# vsthost drives each VST 3 bundle and the VST 2 library of the same plug-in:
# the demo signal rendered as loaded and through every program, and with
# parameter and program changes at frames inside blocks, gives the same
# samples bit for bit (the VST 3 render takes the changes inside the block,
# the VST 2 one splits the block there); the editor's picture through
# IPlugView equals the VST 2 editor's, pixel for pixel.
#     compare_with_vst2.sh VSTHOST VST2_DIR VST3_DIR NAME...
set -uo pipefail
vsthost=$1 vst2_dir=$2 vst3_dir=$3
shift 3
compare_wav="$(dirname "$0")/../windows/compare_wav.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checks=0

# NAME ARGUMENTS...: renders both and compares.
same_render() {
    local name=$1
    shift
    checks=$((checks + 1))
    if ! "$vsthost" render "$@" "$vst2_dir/$name.so" "$work/vst2.wav" >/dev/null 2>"$work/error" ||
       ! "$vsthost" render "$@" "$vst3_dir/$name.vst3" "$work/vst3.wav" >/dev/null 2>>"$work/error"; then
        echo "FAIL $name $*: render: $(cat "$work/error")"
        failures=$((failures + 1))
    elif ! difference=$("$compare_wav" "$work/vst2.wav" "$work/vst3.wav"); then
        echo "FAIL $name $*: $difference"
        failures=$((failures + 1))
    fi
}

for name in "$@"; do
    same_render "$name"
    for program in 0 1 2 3 4; do same_render "$name" --program "$program"; done
    # Changes at frames inside 512-frame blocks: a parameter, a program, and
    # a parameter just after the program.
    same_render "$name" --automate 1000:1=0.8 --automate 70001:P=3 --automate 70301:0=0.25 --automate 70302:2=1

    checks=$((checks + 1))
    if ! "$vsthost" screenshot --program 1 "$vst2_dir/$name.so" "$work/vst2.png" 2>"$work/error" ||
       ! "$vsthost" screenshot --program 1 "$vst3_dir/$name.vst3" "$work/vst3.png" 2>>"$work/error"; then
        echo "FAIL $name: screenshot: $(cat "$work/error")"
        failures=$((failures + 1))
    elif ! cmp -s "$work/vst2.png" "$work/vst3.png"; then
        echo "FAIL $name: the VST 3 editor's picture differs from the VST 2 editor's"
        failures=$((failures + 1))
    fi
done
# The automated render differs from the plain one: the changes did something.
checks=$((checks + 1))
"$vsthost" render "$vst3_dir/$1.vst3" "$work/plain.wav" >/dev/null 2>&1
"$vsthost" render --automate 1000:P=3 "$vst3_dir/$1.vst3" "$work/automated.wav" >/dev/null 2>&1
if "$compare_wav" "$work/plain.wav" "$work/automated.wav" >/dev/null; then
    echo "FAIL $1: a program change at frame 1000 left the render as it was"
    failures=$((failures + 1))
fi
echo "$((checks - failures)) passed, $failures failed"
((failures == 0))
