#!/usr/bin/env bash
# Starts Orvanta on screens smaller than its window (1366 x 768, and 2560 x 1440 at a
# desktop scale of 2), each on its own X server with openbox, its own HOME and an ALSA
# device that captures what it plays, and checks on each: the whole window, its frame
# included, comes to lie on the screen; a click on a key of the on-screen keyboard
# sounds; after a click on "Mute all" the same click is silent.
#
# Usage: bash orvanta_screens.sh <path to Orvanta>
set -euo pipefail

# shellcheck source=lib/head.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/head.sh"
app=$(program "${1:-}" "orvanta_screens.sh <path to Orvanta>")
begin_test orvanta-screens app_pid xsettings_pid wm_pid xvfb_pid

# Targets in the instrument's own coordinates (the window shows them scaled).
keyboard_key=(211 838)
mute_all=(1053 855)

# The client area ("x y w h") and the frame extents ("left right top bottom").
client_area() { xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                                            /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'; }
frame_extents() { xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ,; }

frame_on_screen() {
    local x y w h l r t b
    read -r x y w h < <(client_area)
    read -r l r t b < <(frame_extents)
    [[ -n ${b:-} ]] && (( x - l >= 0 && y - t >= 0 && x + w + r <= screen_w && y + h + b <= screen_h ))
}

# click_at X Y [hold]: a click at a point of the instrument, in screen pixels of the window.
click_at() {
    local w px py
    read -r _ _ w _ < <(client_area)
    px=$(( $1 * w / 1109 )) py=$(( $2 * w / 1109 ))
    xdotool mousemove --window "$window" "$px" "$py" mousedown 1
    sleep "${3:-0.1}"
    xdotool mouseup 1
}

# Peak level of the left channel from byte offset $1 to the end, as an integer in 1/10000.
peak_from() {
    python3 - "$work/out.raw" "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
raw = data[int(sys.argv[2]) // 4 * 4:]
left = struct.unpack("<%dh" % (len(raw) // 2), raw[: len(raw) // 2 * 2])[0::2]
print(int(10000 * max((abs(s) for s in left), default=0) / 32768))
PY
}

# The peak of what a held click on a keyboard key plays, in 1/10000.
key_click_peak() {
    settle
    local start
    start=$(captured)
    click_at "${keyboard_key[@]}" 0.5
    settle
    settle
    peak_from "$start"
}

check_screen() {
    local size=$1 scale=$2
    screen_w=${size%x*} screen_h=${size#*x}
    rm -rf "$work/home" "$work/tmp" "$work/out.raw"
    mkdir -p "$work/home/.config/Orvanta" "$work/tmp"
    capture_audio_in "$work/home" "$work/out.raw"

    start_desktop "$size"
    if [[ $scale != 1 ]]; then
        echo "Gdk/WindowScalingFactor $scale" > "$work/xsettings.conf"
        xsettingsd -c "$work/xsettings.conf" >"$work/xsettings.log" 2>&1 &
        xsettings_pid=$!
    fi
    sleep 1 # see linux-juce.md: the window manager's atoms must exist first

    HOME=$work/home TMPDIR=$work/tmp "$app" >"$work/app.log" 2>&1 &
    app_pid=$!
    window=$(find_window '^Orvanta$') || fail "no Orvanta window appeared on $size"
    wait_for 30 frame_on_screen || fail "on $size (scale $scale) the frame is not on the screen: client $(client_area), frame $(frame_extents)"
    echo "$size at scale $scale: client $(client_area), frame extents $(frame_extents): on the screen"

    wait_for 30 captured_at_least $bytes_per_second || fail "no audio reached the capture device"
    local peak
    peak=$(key_click_peak)
    (( peak > 200 )) || fail "on $size a click on a keyboard key played nothing (peak $peak/10000)"
    click_at "${mute_all[@]}"
    sleep 0.5
    local muted
    muted=$(key_click_peak)
    (( muted < 10 )) || fail "on $size \"Mute all\" did not mute (peak $muted/10000)"
    echo "  key click peak $peak/10000; after \"Mute all\" $muted/10000"

    ! grep -q "JUCE Assertion" "$work/app.log" || fail "Orvanta logged a JUCE assertion"
    end_processes "$app_pid" "$xsettings_pid" "$wm_pid" "$xvfb_pid"
    app_pid="" xsettings_pid="" wm_pid="" xvfb_pid=""
}

check_screen 1366x768 1
check_screen 2560x1440 2
echo "PASS"
