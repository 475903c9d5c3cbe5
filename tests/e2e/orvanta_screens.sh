#!/usr/bin/env bash
# Starts Orvanta on screens smaller than its window (1366 x 768, and 2560 x 1440 at a
# desktop scale of 2) and on desktops that publish a fractional scale (Xft/DPI 120 dpi
# on 2560 x 1440, 144 dpi on 1920 x 1080), each on its own X server with openbox, its
# own HOME and an ALSA device that captures what it plays, and checks on each: the
# whole window, its frame included, comes to lie on the screen, at the desktop's scale
# where it fits and fitted to the screen where it does not; a click on a key of the
# on-screen keyboard sounds; after a click on "Mute all" the same click is silent.
# On the fractional desktops OrvantaLayout, when given, shows at their scale too.
#
# Usage: bash orvanta_screens.sh <path to Orvanta> [<path to OrvantaLayout>]
set -euo pipefail

# shellcheck source=lib/head.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/head.sh"
app=$(program "${1:-}" "orvanta_screens.sh <path to Orvanta> [<path to OrvantaLayout>]")
editor=${2:-}
begin_test orvanta-screens app_pid editor_pid xsettings_pid wm_pid xvfb_pid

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

# The client area shows the instrument (1109 x 882) at the scale, to the pixel.
shown_at() {
    local w h
    read -r _ _ w h < <(client_area)
    (( w * 1000 >= 1109 * $1 - 1000 && w * 1000 <= 1109 * $1 + 1000 && h * 1000 >= 882 * $1 - 1000 && h * 1000 <= 882 * $1 + 1000 ))
}

# Larger than at 100 %, smaller than at the scale, and the window, its frame included, as
# high as the screen to a few pixels: the instrument at the desktop's scale, fitted to the
# screen.
fitted_below() {
    local w h l r t b
    read -r _ _ w h < <(client_area)
    read -r l r t b < <(frame_extents)
    (( w > 1109 && w * 1000 < 1109 * $1 && h + t + b >= screen_h - 4 ))
}

# editor_shown_at SCALE: OrvantaLayout on the same desktop, its frame on the screen and
# its window 1700 x 940 at the scale where that fits, else filling the screen's width.
editor_shown_at() {
    [[ -n $editor ]] || return 0
    HOME=$work/home TMPDIR=$work/tmp "$editor" >"$work/editor.log" 2>&1 &
    editor_pid=$!
    local app_window=$window w h
    window=$(find_window '^OrvantaLayout$') || fail "no OrvantaLayout window appeared on $size"
    wait_for 30 frame_on_screen || fail "on $size the editor's frame is not on the screen: client $(client_area), frame $(frame_extents)"
    read -r _ _ w h < <(client_area)
    if (( 1700 * $1 / 1000 < screen_w - 10 )); then
        (( w * 1000 >= 1700 * $1 - 1000 && w * 1000 <= 1700 * $1 + 1000 && h * 1000 >= 940 * $1 - 1000 && h * 1000 <= 940 * $1 + 1000 )) \
            || fail "on $size the editor shows at ${w}x$h, not 1700 x 940 at scale $1/1000"
    else
        (( w >= screen_w - 40 )) || fail "on $size the editor shows at ${w}x$h, not filling the screen's width"
    fi
    echo "  editor: client $(client_area), frame extents $(frame_extents)"
    end_processes "$editor_pid"
    editor_pid=""
    window=$app_window
}

# check_screen WIDTHxHEIGHT [XSETTINGS LINE] [SCALE IN 1/1000]: with a scale, the
# instrument shows at it where it fits and fitted below it where it does not.
check_screen() {
    local setting=${2:-} scale=${3:-}
    size=$1
    screen_w=${size%x*} screen_h=${size#*x}
    rm -rf "$work/home" "$work/tmp" "$work/out.raw"
    mkdir -p "$work/home/.config/Orvanta" "$work/tmp"
    capture_audio_in "$work/home" "$work/out.raw"

    start_desktop_publishing "$size" "$setting"

    HOME=$work/home TMPDIR=$work/tmp "$app" >"$work/app.log" 2>&1 &
    app_pid=$!
    window=$(find_window '^Orvanta$') || fail "no Orvanta window appeared on $size"
    wait_for 30 frame_on_screen || fail "on $size (${setting:-no settings}) the frame is not on the screen: client $(client_area), frame $(frame_extents)"
    echo "$size with ${setting:-no settings}: client $(client_area), frame extents $(frame_extents): on the screen"
    if [[ -n $scale ]]; then
        if (( 1109 * scale / 1000 < screen_w && 882 * scale / 1000 + 40 < screen_h )); then
            wait_for 30 shown_at "$scale" || fail "on $size the instrument does not show at scale $scale/1000: client $(client_area)"
        else
            wait_for 30 fitted_below "$scale" || fail "on $size the instrument is not fitted below scale $scale/1000: client $(client_area)"
        fi
        editor_shown_at "$scale"
    fi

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

check_screen 1366x768
check_screen 2560x1440 "Gdk/WindowScalingFactor 2"
check_screen 2560x1440 "Xft/DPI 122880" 1250
check_screen 1920x1080 "Xft/DPI 147456" 1500
echo "PASS"
