#!/usr/bin/env bash
# The Windows plug-in libraries under Wine, checked against the Linux build:
# each DLL's (and CLAP library's) export and import tables, its record,
# parameters and programs, a render of the demo signal through every program
# (and through one preset of each CLAP library), sample for sample, and the
# editor's picture, pixel for pixel, at 100 % and at 200 %; two editors in one process (window
# classes, a drag reported to the host, two instances sharing pictures) and
# vsthost edit through the bridge; a third-party style plug-in that leans on
# the host's answers, as a DLL and as a Linux library; the VST 3 bundles (their
# exports, and info and a render through the bridge against the Linux bundles
# in LINUX_PLUGIN_DIR/../vst3); then vsthost's errors for DLLs and bridges that
# misbehave.
#
# usage: wine_tests.sh VSTHOST LINUX_PLUGIN_DIR WIN32_BUILD_DIR WIN64_BUILD_DIR WORK_DIR LINUX_TEST_PLUGIN_DIR
# Wine runs in WORK_DIR/wineprefix (made on first use) unless WINEPREFIX is set.
set -uo pipefail
# Editors draw at 100 % unless a test gives a scale: not at the desktop's.
unset GDK_SCALE

if (($# != 6)); then
    sed -n '2,14p' "$0" >&2
    exit 2
fi
vsthost=$1 linux_plugins=$2 work=$(realpath -m "$5")
third_party_linux=$6/third_party_style_plugin.so
declare -A build=([32]=$3 [64]=$4)
declare -A objdump=([32]=i686-w64-mingw32-objdump [64]=x86_64-w64-mingw32-objdump)
compare_wav="$(dirname "$0")/compare_wav.py"
plugins=(Quorvane Tellimor Ambrelic Orvethil Pallimund Wendrake Hollistra)
# Libraries every Windows installation has; nothing else may be imported.
system_libraries='^(kernel32|user32|gdi32|msvcrt)\.dll$'

export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$work/wineprefix}
mkdir -p "$work"
failures=0

pass() { echo "PASS $1"; }
failed() {
    echo "FAIL $1"
    shift
    printf '    %s\n' "$@"
    failures=$((failures + 1))
}

# A new prefix takes a while; make it before anything is timed.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "making the Wine prefix $WINEPREFIX"
    WINEDLLOVERRIDES="mscoree,mshtml=" wine wineboot --init >/dev/null 2>&1
fi

# One Wine server for all the programs a section starts, instead of one each;
# it ends with the run.
wineserver -p
trap 'wineserver -k 2>/dev/null' EXIT

echo "== export and import tables"
for width in 32 64; do
    for library in "${build[$width]}"/plugins/*.dll "${build[$width]}"/clap/*.clap \
                   "${build[$width]}"/bin/vstbridge$width.exe; do
        name="$width-bit $(basename "$library")"
        table=$("${objdump[$width]}" -p "$library")
        imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$table" | tr 'A-Z' 'a-z' | sort -u)
        foreign=$(grep -Ev "$system_libraries" <<<"$imports")
        if [ -n "$foreign" ]; then
            failed "$name imports only system libraries" "imports: $(tr '\n' ' ' <<<"$imports")"
            continue
        fi
        if [[ $library != *.exe ]]; then
            exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[ *[0-9]*\] //p' <<<"$table")
            wanted=main
            [[ $library == *.clap ]] && wanted=clap_entry
            if [ "$exports" != "$wanted" ]; then
                failed "$name exports exactly $wanted" "exports: $(tr '\n' ' ' <<<"$exports")"
                continue
            fi
        fi
        pass "$name: export and import tables"
    done
done

echo "== record, parameters and programs equal the Linux build's"
for plugin in "${plugins[@]}"; do
    expected=$("$vsthost" info "$linux_plugins/$plugin.so" 2>&1 | tail -n +2)
    for width in 32 64; do
        actual=$("$vsthost" info "${build[$width]}/plugins/$plugin.dll" 2>&1 | tail -n +2)
        if [ "$actual" == "$expected" ]; then
            pass "$width-bit $plugin: info"
        else
            failed "$width-bit $plugin: info" "$(diff <(echo "$expected") <(echo "$actual") | head -20)"
        fi
    done
done

# Renders through a DLL (vsthost's render arguments but the output file) and
# compares with the Linux build's render: NAME LINUX_RENDER ARGUMENTS...
render_equals_linux() {
    local name=$1 linux_render=$2 render="$work/render-under-wine.wav" output difference
    shift 2
    local rendered=yes
    output=$("$vsthost" render "$@" "$render" 2>&1) || rendered=no
    if [ $rendered = no ] && grep -q "the bridge answered garbage" <<<"$output"; then
        # Seen once in thousands of renders and never reproduced: the answer
        # pipe held bytes that were no answer. Said aloud, and tried once more.
        echo "RETRY $name: $output"
        rendered=yes
        output=$("$vsthost" render "$@" "$render" 2>&1) || rendered=no
    fi
    if [ $rendered = no ]; then
        failed "$name: render" "$output"
    elif ! difference=$("$compare_wav" "$linux_render" "$render"); then
        failed "$name: same samples as Linux" "$difference"
    else
        pass "$name: same samples as Linux"
    fi
    rm -f "$render"
}

echo "== the demo signal through every program equals the Linux build's render"
for plugin in "${plugins[@]}"; do
    for program in 0 1 2 3 4; do
        linux_render="$work/$plugin-$program-linux.wav"
        if ! "$vsthost" render -P "$program" "$linux_plugins/$plugin.so" "$linux_render" >/dev/null 2>&1; then
            failed "$plugin program $program: Linux render"
            continue
        fi
        for width in 32 64; do
            render_equals_linux "$width-bit $plugin program $program" "$linux_render" \
                -P "$program" "${build[$width]}/plugins/$plugin.dll"
        done
        rm -f "$linux_render"
    done
done

echo "== the demo signal through a preset of each CLAP library equals the Linux VST 2 render"
# The bridge runs a CLAP library through vsthost's CLAP host side: the preset
# is loaded through preset-load, the parameter set through a flush.
for plugin in "${plugins[@]}"; do
    linux_render="$work/$plugin-clap-linux.wav"
    if ! "$vsthost" render -P 2 -p 1=0.3 "$linux_plugins/$plugin.so" "$linux_render" >/dev/null 2>&1; then
        failed "$plugin: Linux render"
        continue
    fi
    for width in 32 64; do
        render_equals_linux "$width-bit $plugin.clap preset 2" "$linux_render" -P 2 -p 1=0.3 \
            "${build[$width]}/clap/$plugin.clap"
    done
    rm -f "$linux_render"
done

echo "== VST 3 bundles: export tables, and info and a render through the bridge equal the Linux bundle's"
linux_vst3=$(dirname "$linux_plugins")/vst3
declare -A vst3_architecture=([32]=x86-win [64]=x86_64-win)
for width in 32 64; do
    for plugin in "${plugins[@]}"; do
        name="$width-bit $plugin.vst3"
        library=${build[$width]}/vst3/$plugin.vst3/Contents/${vst3_architecture[$width]}/$plugin.vst3
        table=$("${objdump[$width]}" -p "$library" 2>&1)
        imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$table" | tr 'A-Z' 'a-z' | sort -u)
        exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[ *[0-9]*\] //p' <<<"$table" | sort | tr '\n' ' ')
        if [ -n "$(grep -Ev "$system_libraries" <<<"$imports")" ]; then
            failed "$name imports only system libraries" "imports: $(tr '\n' ' ' <<<"$imports")"
        elif [ "$exports" != "ExitDll GetPluginFactory InitDll " ]; then
            failed "$name exports exactly GetPluginFactory, InitDll and ExitDll" "exports: $exports"
        else
            pass "$name: export and import tables"
        fi
    done
done
for plugin in "${plugins[@]}"; do
    expected=$("$vsthost" info "$linux_vst3/$plugin.vst3" 2>&1 | tail -n +2)
    linux_render="$work/$plugin-vst3-linux.wav"
    if ! "$vsthost" render -P 2 "$linux_vst3/$plugin.vst3" "$linux_render" >/dev/null 2>&1; then
        failed "$plugin.vst3: Linux render"
        continue
    fi
    for width in 32 64; do
        actual=$("$vsthost" info "${build[$width]}/vst3/$plugin.vst3" 2>&1 | tail -n +2)
        if [ "$actual" == "$expected" ]; then
            pass "$width-bit $plugin.vst3: info"
        else
            failed "$width-bit $plugin.vst3: info" "$(diff <(echo "$expected") <(echo "$actual") | head -20)"
        fi
        render_equals_linux "$width-bit $plugin.vst3 program 2" "$linux_render" -P 2 "${build[$width]}/vst3/$plugin.vst3"
    done
    rm -f "$linux_render"
done

echo "== a third-party style plug-in gets the same host answers through the bridge as in process"
# Its info shows the host's names, canDo answers and a chunk round trip; its
# render follows the host's transport and process level.
third_party_expected=$("$vsthost" info "$third_party_linux" 2>&1 | tail -n +2)
"$vsthost" render "$third_party_linux" "$work/third-party-linux.wav" >/dev/null 2>&1 ||
    failed "third-party style plug-in: Linux render"
for width in 32 64; do
    dll=${build[$width]}/test-plugins/third_party_style_plugin.dll
    actual=$("$vsthost" info "$dll" 2>&1 | tail -n +2)
    if [ "$actual" == "$third_party_expected" ]; then
        pass "$width-bit third-party style plug-in: info"
    else
        failed "$width-bit third-party style plug-in: info" \
            "$(diff <(echo "$third_party_expected") <(echo "$actual") | head -20)"
    fi
    render_equals_linux "$width-bit third-party style plug-in" "$work/third-party-linux.wav" "$dll"
done
rm -f "$work/third-party-linux.wav"
# A chunk that claims more than the bridge carries is not read, nor copied.
for width in 32 64; do
    dll=${build[$width]}/test-plugins/plugin_claims_huge_chunk.dll
    if output=$("$vsthost" info "$dll" 2>&1) && grep -q '^chunk  *none offered$' <<<"$output"; then
        pass "$width-bit plug-in claiming a 2 GB chunk: info says none offered"
    else
        failed "$width-bit plug-in claiming a 2 GB chunk: info says none offered" "$output"
    fi
done

# One private X server for every editor: Wine's desktop process stays on the
# display it first met for as long as the prefix's server lives, so the server
# starts anew on it.
wineserver -k 2>/dev/null
wineserver -p
display_file="$work/display"
: >"$display_file"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$display_file" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
done
export DISPLAY=":$(head -1 "$display_file")"

echo "== the editor under Wine shows the Linux editor's picture, pixel for pixel"
# Both pictures come from the same PNG writer, so equal pixels give equal files.
# Takes the picture of a Windows library's editor with program 1 and compares
# it with the Linux one: NAME LINUX_SHOT LIBRARY.
picture_equals_linux() {
    local name=$1 linux_shot=$2 library=$3 shot output
    shot="$work/${name// /-}.png"
    if ! output=$("$vsthost" screenshot -P 1 "$library" "$shot" 2>&1); then
        failed "$name: screenshot" "$output"
    elif ! cmp -s "$linux_shot" "$shot"; then
        failed "$name: same editor picture as Linux" "see $shot and $linux_shot"
    else
        pass "$name: same editor picture as Linux"
        rm -f "$shot"
    fi
}
# The CLAP libraries' editors, one plug-in for each width.
declare -A clap_editor_width=([Orvethil]=32 [Ambrelic]=64)
for plugin in "${plugins[@]}"; do
    linux_shot="$work/$plugin-linux.png"
    if ! output=$("$vsthost" screenshot -P 1 "$linux_plugins/$plugin.so" "$linux_shot" 2>&1); then
        failed "$plugin: Linux screenshot" "$output"
        continue
    fi
    # The DLL's editor, and the VST 3 bundle's through IPlugView in the bridge's window.
    for width in 32 64; do
        for library in "${build[$width]}/plugins/$plugin.dll" "${build[$width]}/vst3/$plugin.vst3"; do
            picture_equals_linux "$width-bit $(basename "$library")" "$linux_shot" "$library"
        done
    done
    if [ -n "${clap_editor_width[$plugin]:-}" ]; then
        width=${clap_editor_width[$plugin]}
        picture_equals_linux "$width-bit $plugin.clap" "$linux_shot" "${build[$width]}/clap/$plugin.clap"
    fi
    rm -f "$linux_shot"
done

# Passes when the Linux library's editor (screenshot options $3) and the
# Windows one's (options $5) show the same picture, pixel for pixel.
# usage: same_editor_picture LABEL LINUX_PLUGIN "LINUX_OPTIONS" WINDOWS_PLUGIN "WINDOWS_OPTIONS"
same_editor_picture() {
    local label=$1 linux_shot="$work/linux-shot.png" shot="$work/windows-shot.png" output
    # shellcheck disable=SC2086 # the options are words
    if ! output=$("$vsthost" screenshot $3 "$2" "$linux_shot" 2>&1); then
        failed "$label: Linux screenshot" "$output"
    elif ! output=$("$vsthost" screenshot $5 "$4" "$shot" 2>&1); then
        failed "$label: screenshot" "$output"
    elif ! cmp -s "$linux_shot" "$shot"; then
        cp "$linux_shot" "$work/$label-linux.png"
        cp "$shot" "$work/$label-windows.png"
        failed "$label: same editor picture as Linux" "see $work/$label-*.png"
    else
        pass "$label: same editor picture as Linux ($(od -An -tu4 --endian=big -j16 -N8 "$shot" | xargs))"
    fi
    rm -f "$linux_shot" "$shot"
}

echo "== an editor told to draw at 200 % under Wine shows the Linux editor's picture at 200 %"
declare -A scaled_pair=([32]="Tellimor Ambrelic" [64]="Orvethil Quorvane")
for width in 32 64; do
    for plugin in ${scaled_pair[$width]}; do
        same_editor_picture "$width-bit-$plugin-at-200" "$linux_plugins/$plugin.so" "-P 1 --scale 2" \
            "${build[$width]}/plugins/$plugin.dll" "-P 1 --scale 2"
    done
    # A VST 3 bundle's editor, told its scale through IPlugViewContentScaleSupport.
    plugin=${scaled_pair[$width]%% *}
    same_editor_picture "$width-bit-$plugin.vst3-at-200" "$linux_plugins/$plugin.so" "-P 1 --scale 2" \
        "${build[$width]}/vst3/$plugin.vst3" "-P 1 --scale 2"
    # A CLAP library's editor, told its scale through the gui's set_scale.
    plugin=${scaled_pair[$width]##* }
    same_editor_picture "$width-bit-$plugin.clap-at-200" "$linux_plugins/$plugin.so" "-P 1 --scale 2" \
        "${build[$width]}/clap/$plugin.clap" "-P 1 --scale 2"
done

echo "== without a scale from the host, the editor under Wine follows the system's DPI (144: 150 %)"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
same_editor_picture "64-bit-Hollistra-at-144-dpi" "$linux_plugins/Hollistra.so" "-P 1 --scale 1.5" \
    "${build[64]}/plugins/Hollistra.dll" "-P 1"
wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1

echo "== a third-party style editor idles and resizes itself while it opens, as under Linux"
# Width and height of a PNG picture, from its header.
picture_size() { od -An -tu4 --endian=big -j16 -N8 "$1" | xargs; }
if "$vsthost" screenshot "$third_party_linux" "$work/third-party-linux.png" >/dev/null 2>&1; then
    expected_size=$(picture_size "$work/third-party-linux.png")
    for width in 32 64; do
        shot="$work/third-party-win$width.png"
        if ! output=$("$vsthost" screenshot "${build[$width]}/test-plugins/third_party_style_plugin.dll" "$shot" 2>&1)
        then
            failed "$width-bit third-party style plug-in: screenshot" "$output"
        elif [ "$(picture_size "$shot")" != "$expected_size" ] || [ "$expected_size" != "200 120" ]; then
            failed "$width-bit third-party style editor resized" \
                "Linux $expected_size, Windows $(picture_size "$shot"), wanted 200 120"
        else
            pass "$width-bit third-party style editor resized to $expected_size"
        fi
        rm -f "$shot"
    done
else
    failed "third-party style plug-in: Linux screenshot"
fi
rm -f "$work/third-party-linux.png"

echo "== two plug-ins' editors in one Windows process: window classes, painting, a drag; two instances of one"
declare -A editor_pair=([32]="Hollistra Quorvane" [64]="Tellimor Ambrelic")
for width in 32 64; do
    read -r first second <<<"${editor_pair[$width]}"
    if output=$(timeout 180 wine "${build[$width]}/test-plugins/editor_test.exe" \
                    "${build[$width]}/plugins/$first.dll" "${build[$width]}/plugins/$second.dll" 2>&1); then
        pass "$width-bit editors of $first and $second in one process"
    else
        failed "$width-bit editors of $first and $second in one process" "$(grep -v '^PASS' <<<"$output")"
    fi
done

echo "== vsthost edit of a Windows plug-in reports a drag on its editor (the DLL's, and the VST 3 bundle's)"
for width in 32 64; do
    for library in "${build[$width]}/plugins/Tellimor.dll" "${build[$width]}/vst3/Tellimor.vst3"; do
        name="$width-bit $(basename "$library")"
        if output=$(timeout 180 "$(dirname "$0")/edit_drag.sh" "$vsthost" "$library" 2>&1); then
            pass "$name: vsthost edit reports the drag ($(grep -c '^automate' <<<"$output") changes)"
        else
            failed "$name: vsthost edit reports the drag" "$output"
        fi
    done
done

wineserver -k 2>/dev/null
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
unset DISPLAY
wineserver -p

echo "== misbehaving libraries and bridges: one error line and a failing exit"
printf 'not a library\n' >"$work/text.dll"
# A 64-bit library with the header's machine field changed to ARM64.
cp "${build[64]}/plugins/Tellimor.dll" "$work/arm64.dll"
pe_header=$(od -An -tu4 -j60 -N4 "$work/arm64.dll" | tr -d ' ')
printf '\x64\xAA' | dd of="$work/arm64.dll" bs=1 seek=$((pe_header + 4)) conv=notrunc status=none
test_plugins=${build[64]}/test-plugins
# name | environment | command | text the error must contain
cases=(
    "missing DLL||info $work/absent.dll|does not exist"
    "text file named .dll||info $work/text.dll|is not a Windows library"
    "DLL for another processor||info $work/arm64.dll|another processor"
    "library without main||info $test_plugins/library_without_main.dll|no VST 2 entry point"
    "main answers null (64-bit)||info $test_plugins/plugin_answers_null.dll|main answered no plug-in"
    "main answers null (32-bit)||info ${build[32]}/test-plugins/plugin_answers_null.dll|main answered no plug-in"
    "crash in main||info $test_plugins/plugin_crashes_in_main.dll|crashed in the bridge"
    "crash while processing||render $test_plugins/plugin_crashes_in_process.dll $work/crash.wav|crashed in the bridge"
    "hang in main|VSTHOST_BRIDGE_TIMEOUT=3|info $test_plugins/plugin_hangs_in_main.dll|did not answer within 3 seconds"
    "bridge answering garbage|VSTHOST_BRIDGE_DIR=$test_plugins/garbage-bridge|info ${build[64]}/plugins/Tellimor.dll|answered garbage"
    "Wine missing|PATH=/nonexistent|info ${build[64]}/plugins/Tellimor.dll|apt-get install wine wine64 wine32:i386"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name environment command expected <<<"$entry"
    # shellcheck disable=SC2086 # the command is words on purpose
    output=$(env $environment "$vsthost" $command 2>&1 >/dev/null)
    status=$?
    lines=$(grep -c . <<<"$output")
    if ((status != 0)) && ((lines == 1)) && grep -qF -- "$expected" <<<"$output"; then
        pass "$name: $output"
    else
        failed "$name" "exit $status, wanted an error containing '$expected', got:" "$output"
    fi
done

if ((failures > 0)); then
    echo "wine tests: $failures failed"
    exit 1
fi
echo "wine tests: all passed"
