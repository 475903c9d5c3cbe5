#!/usr/bin/env bash
# Starts OrvantaLayout on screens of several sizes and desktop scales (2560 x 1440 at a
# window scale of 2, 1920 x 1080 and 1366 x 768 unscaled, 1920 x 1080 at Xft/DPI 144 dpi,
# 2560 x 1440 at 120 dpi), each on its own X server with openbox and its own HOME, and
# checks on each: the window, its frame included, lies inside the work area, and it fills
# that area up to 1700 x 940 units: less than two units' pixels are left over beside it
# on either axis. Last, a window moved the moment it shows stays where it was put once
# the window manager has told its frame.
#
# Usage: bash orvanta_layout_screens.sh <path to Orvanta> <path to OrvantaLayout>
set -euo pipefail

# shellcheck source=lib/head.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/head.sh"
usage="orvanta_layout_screens.sh <path to Orvanta> <path to OrvantaLayout>"
program "${1:-}" "$usage" >/dev/null
editor_from "${2:-}" "$usage"
begin_test orvanta-layout-screens editor_pid xsettings_pid wm_pid xvfb_pid

# The outer rectangle, frame included, and the content's size: "left top right bottom w h".
window_box() {
    local l r t b x y w h
    read -r l r t b < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ,)
    read -r x y w h < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                                                     /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')
    [[ -n ${b:-} ]] && echo "$(( x - l )) $(( y - t )) $(( x + w + r )) $(( y + h + b )) $w $h"
}

# fills SCALE_IN_1/1000: inside the work area, and on each axis either at the full size or
# with less than two units' pixels to spare.
fills() {
    local left top right bottom w h
    read -r left top right bottom w h < <(window_box) || return 1
    (( left >= area_x && top >= area_y && right <= area_x + area_w && bottom <= area_y + area_h )) || return 1
    (( w * 1000 >= 1700 * $1 - 1000 || (area_w - (right - left)) * 1000 < 2 * $1 )) || return 1
    (( h * 1000 >= 940 * $1 - 1000 || (area_h - (bottom - top)) * 1000 < 2 * $1 ))
}

# check_screen WIDTHxHEIGHT SCALE_IN_1/1000 [XSETTINGS LINE]
check_screen() {
    local size=$1 scale=$2 setting=${3:-}
    rm -rf "${work:?}/home" "${work:?}/tmp"
    mkdir -p "$work/home/.config/Orvanta" "$work/tmp"

    start_desktop_publishing "$size" "$setting"
    read -r area_x area_y area_w area_h _ < <(xprop -root _NET_WORKAREA | sed 's/.*= *//; s/,/ /g')

    HOME=$work/home TMPDIR=$work/tmp "$editor" >"$work/editor.log" 2>&1 &
    editor_pid=$!
    window=$(find_window '^OrvantaLayout$') || fail "no OrvantaLayout window appeared on $size"
    wait_for 30 fills "$scale" \
        || fail "on $size (${setting:-no settings}) the window (left top right bottom w h) $(window_box) does not fill work area ${area_w}x$area_h"
    echo "$size with ${setting:-no settings}: window (left top right bottom w h) $(window_box) in work area ${area_w}x$area_h"

    end_processes "$editor_pid" "$xsettings_pid" "$wm_pid" "$xvfb_pid"
    editor_pid="" xsettings_pid="" wm_pid="" xvfb_pid=""
}

check_screen 2560x1440 2000 "Gdk/WindowScalingFactor 2"
check_screen 1920x1080 1000
check_screen 1366x768 1000
check_screen 1920x1080 1500 "Xft/DPI 147456"
check_screen 2560x1440 1250 "Xft/DPI 122880"

# --- Moved the moment it shows, the window stays there ---------------------------
rm -rf "${work:?}/home" "${work:?}/tmp"
mkdir -p "$work/home/.config/Orvanta" "$work/tmp"
start_desktop 1920x1080
sleep 1
HOME=$work/home TMPDIR=$work/tmp "$editor" >"$work/editor.log" 2>&1 &
editor_pid=$!
shown() { window=$(xdotool search --onlyvisible --name '^OrvantaLayout$' 2>/dev/null | head -n 1) && [[ -n $window ]]; }
wait_for 60 shown || fail "no OrvantaLayout window appeared"
xdotool windowmove "$window" 0 0
framed() { xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q "="; }
wait_for 30 framed || fail "the window manager told no frame"
sleep 2 # the editor looks for its frame every 50 ms
read -r left top _ < <(window_box)
(( left < 50 && top < 50 )) || fail "the window moved at once to 0, 0 went back to $left, $top"
echo "moved the moment it showed: stays at $left, $top"
echo "PASS"
