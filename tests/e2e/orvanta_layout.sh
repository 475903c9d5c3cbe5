#!/usr/bin/env bash
# Starts OrvantaLayout on its own X server with its own HOME, then checks: the
# window fills the work area up to 1700 x 940; a second start gives no second
# window and ends by itself; closing the window with no changes ends the process
# with exit code 0 and leaves no settings file and no tuning file behind.
#
# Usage: bash orvanta_layout.sh <path to Orvanta> <path to OrvantaLayout>
set -euo pipefail

editor=${2:-}
if [[ -z $editor ]]; then
    echo "SKIP: no OrvantaLayout given"
    exit 0
fi
[[ -x $editor ]] || { echo "FAIL: $editor is not an executable" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-layout-e2e.XXXXXX")
xvfb_pid="" wm_pid="" editor_pid="" second_pid=""

cleanup() {
    for pid in "$second_pid" "$editor_pid" "$wm_pid" "$xvfb_pid"; do
        [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    done
    for pid in "$second_pid" "$editor_pid" "$wm_pid" "$xvfb_pid"; do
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

now() { date +%s.%N; }

# wait_for SECONDS COMMAND...: polls the command every 0.1 s until it succeeds.
wait_for() {
    local deadline
    deadline=$(echo "$(now) + $1" | bc)
    shift
    until "$@"; do
        (( $(echo "$(now) > $deadline" | bc) )) && return 1
        sleep 0.1
    done
}

exited() { ! kill -0 "$1" 2>/dev/null; }

mkdir -p "$work/home/.config/Orvanta" "$work/tmp"

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 30 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"

HOME=$work/home openbox >"$work/wm.log" 2>&1 &
wm_pid=$!
wait_for 30 sh -c 'xprop -root _NET_WORKAREA 2>/dev/null | grep -q "="' \
    || fail "openbox did not start"

HOME=$work/home TMPDIR=$work/tmp "$editor" >"$work/editor.log" 2>&1 &
editor_pid=$!

window=$(timeout 60 xdotool search --sync --onlyvisible --name '^OrvantaLayout$' | head -n 1) \
    || fail "no OrvantaLayout window appeared"

# --- The window fills the work area, at most 1700 x 940 ------------------------
read -r _ _ area_w area_h < <(xprop -root _NET_WORKAREA | sed 's/.*= *//; s/,/ /g')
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

# --- Closing the window with no changes ends the process cleanly ---------------
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key --window "$window" alt+F4
wait_for 60 exited "$editor_pid" || fail "OrvantaLayout did not exit after its window was closed"
status=0
wait "$editor_pid" || status=$?
editor_pid=""
(( status == 0 )) || fail "OrvantaLayout exited with code $status"

[[ -e $work/home/.config/Orvanta/settings.xml ]] && fail "the editor wrote settings.xml"
[[ -e $work/home/.config/Orvanta/tuningData.txt ]] && fail "the editor wrote the instrument's tuning file"
echo "closed; exit code 0; no settings or tuning file written"
echo "PASS"
