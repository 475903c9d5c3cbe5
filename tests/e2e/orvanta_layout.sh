#!/usr/bin/env bash
# Starts OrvantaLayout on its own X server with its own HOME, then checks: the
# window fills the work area up to 1700 x 940; a second start gives no second
# window and ends by itself; an arrow key on a selected item marks the title
# dirty, closing then asks and "Cancel" keeps the editor open, Ctrl+S writes
# "layout.json" and clears the mark, and a running Orvanta (started first, with
# its own HOME sharing the layout file) re-lays its window out; closing the clean
# window ends the process with exit code 0, writes no settings file and leaves
# the tuning file alone.
#
# Usage: bash orvanta_layout.sh <path to Orvanta> <path to OrvantaLayout>
set -euo pipefail

app=${1:?usage: orvanta_layout.sh <path to Orvanta> <path to OrvantaLayout>}
editor=${2:-}
if [[ -z $editor ]]; then
    echo "SKIP: no OrvantaLayout given"
    exit 0
fi
[[ -x $app ]] || { echo "FAIL: $app is not an executable" >&2; exit 1; }
[[ -x $editor ]] || { echo "FAIL: $editor is not an executable" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-layout-e2e.XXXXXX")
xvfb_pid="" wm_pid="" app_pid="" editor_pid="" second_pid=""

cleanup() {
    for pid in "$second_pid" "$editor_pid" "$app_pid" "$wm_pid" "$xvfb_pid"; do
        [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    done
    for pid in "$second_pid" "$editor_pid" "$app_pid" "$wm_pid" "$xvfb_pid"; do
        [[ -n $pid ]] && wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL: $*" >&2
    [[ -s $work/editor.log ]] && { echo "--- OrvantaLayout output:" >&2; tail -n 20 "$work/editor.log" >&2; }
    exit 1
}

# shellcheck source=lib/desktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/desktop.sh"

exited() { ! kill -0 "$1" 2>/dev/null; }

# key_until KEY COMMAND...: presses the key until the command succeeds (a key
# sent while the focus is still moving can be lost); at most five tries.
key_until() {
    local key=$1 try
    shift
    for try in 1 2 3 4 5; do
        xdotool key "$key"
        wait_for 3 "$@" && return 0
    done
    return 1
}

config=$work/home/.config/Orvanta
mkdir -p "$config" "$work/tmp"
printf '12.50\r\n-3.00\r\n' > "$config/tuningData.txt"
cp "$config/tuningData.txt" "$work/tuning.orig"

# Orvanta writes its settings at exit: it gets a HOME of its own whose layout file
# is the editor's.
mkdir -p "$work/app-home/.config/Orvanta"
ln -s "$config/layout.json" "$work/app-home/.config/Orvanta/layout.json"

# Tall enough for both windows one above the other.
start_desktop 1920x2000

HOME=$work/app-home TMPDIR=$work/tmp "$app" >"$work/app.log" 2>&1 &
app_pid=$!
app_window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Orvanta$' | head -n 1) \
    || fail "no Orvanta window appeared"
xdotool windowmove "$app_window" 0 0

HOME=$work/home TMPDIR=$work/tmp "$editor" >"$work/editor.log" 2>&1 &
editor_pid=$!

window=$(timeout 60 xdotool search --sync --onlyvisible --name '^OrvantaLayout$' | head -n 1) \
    || fail "no OrvantaLayout window appeared"
xdotool windowmove "$window" 0 1000

# --- The window fills the work area, at most 1700 x 940 ------------------------
read -r _ _ area_w area_h _ < <(xprop -root _NET_WORKAREA | sed 's/.*= *//; s/,/ /g')
expected="$(( area_w < 1700 ? area_w : 1700 ))x$(( area_h < 940 ? area_h : 940 ))"
window_size() { xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
has_expected_size() { [[ $(window_size) == "$expected" ]]; }
wait_for 10 has_expected_size || fail "window is $(window_size), expected $expected (work area ${area_w}x${area_h})"
echo "window size $(window_size) for work area ${area_w}x${area_h}"

# --- A second start ends by itself and opens no second window ------------------
HOME=$work/home TMPDIR=$work/tmp "$editor" >"$work/second.log" 2>&1 &
second_pid=$!
wait_for 30 exited "$second_pid" || fail "a second OrvantaLayout kept running"
wait "$second_pid" 2>/dev/null || true
second_pid=""
windows=$(xdotool search --onlyvisible --name '^OrvantaLayout' | wc -l)
(( windows == 1 )) || fail "$windows editor windows after a second start"
exited "$editor_pid" && fail "the first OrvantaLayout ended after a second start"
echo "second start ignored"

# --- An edit marks the title; closing asks; Ctrl+S saves ------------------------
# The canvas starts at (266, 42) in the window; the presets panel lies at
# (868, 140) on it, so this click selects "main.presets".
titled() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
xdotool mousemove --window "$window" $(( 266 + 868 + 60 )) $(( 42 + 140 + 60 )) click 1
key_until Right titled '^OrvantaLayout \*$' || fail "an arrow key on the selected item did not mark the title"
for _ in 1 2 3 4 5 6 7 8 9 10; do xdotool key shift+Right; done
echo "edited: title marked"

key_until alt+F4 titled '^Unsaved changes$' || fail "closing with unsaved changes did not ask"
key_until Escape sh -c "! xdotool search --onlyvisible --name '^Unsaved changes\$' >/dev/null 2>&1" \
    || fail "the question did not go away on Escape"
exited "$editor_pid" && fail "OrvantaLayout ended although the question was cancelled"
titled '^OrvantaLayout \*$' || fail "the title lost its mark after Cancel"
echo "close cancelled: still open and dirty"

# Where the presets panel stands in Orvanta's window; it must not change by itself.
presets_area() { import -silent -window "$app_window" -crop 186x124+868+140 +repage rgb:- 2>/dev/null | md5sum; }
before=$(presets_area)
sleep 0.6
[[ $(presets_area) == "$before" ]] || fail "Orvanta's presets area changes by itself; cannot tell a re-layout"

# The panel now stands at x 969 on the canvas; click where it was and still is.
xdotool mousemove --window "$window" $(( 266 + 868 + 160 )) $(( 42 + 140 + 60 )) click 1
written=$(now)
key_until ctrl+s titled '^OrvantaLayout$' || fail "Ctrl+S did not clear the title's mark"
saved=$(tr -d ' \r\n' < "$config/layout.json")
[[ $saved =~ \"main\.presets\":\[([0-9]+),140,186,124\] ]] && (( BASH_REMATCH[1] >= 969 )) \
    || fail "layout.json does not hold the moved item: $saved"
echo "saved: $saved"

relaid_out() { [[ $(presets_area) != "$before" ]]; }
wait_for 10 relaid_out || fail "Orvanta did not re-lay out after the save"
echo "Orvanta re-laid out $(echo "$(now) - $written" | bc) s after the save"

# --- Closing the clean window ends the process cleanly -------------------------
editor_exited() { exited "$editor_pid"; }
key_until alt+F4 editor_exited || wait_for 60 editor_exited \
    || fail "OrvantaLayout did not exit after its window was closed"
status=0
wait "$editor_pid" || status=$?
editor_pid=""
(( status == 0 )) || fail "OrvantaLayout exited with code $status"

[[ -e $config/settings.xml ]] && fail "the editor wrote settings.xml"
cmp -s "$config/tuningData.txt" "$work/tuning.orig" || fail "the editor changed the instrument's tuning file"
echo "closed; exit code 0; no settings file, tuning file untouched"
echo "PASS"
