#!/usr/bin/env bash
# Starts Orvanta on its own X server with its own HOME and an ALSA device that
# captures what it plays, then checks its pop-up lists as a user meets them:
#   - the reverb box's list, opened after the window has rested and then left open
#     for 4.5 s, still takes Down and Return, and they choose the next entry (the
#     window lets its picture go after three seconds without a redraw; the redraw
#     after that used to close a list that was a window of its own);
#   - a computer key held while the list is open plays no note;
#   - nothing logs a JUCE assertion.
# The box is pinned by a "layout.json" at its built-in place.
#
# Usage: bash orvanta_menus.sh <path to Orvanta>
set -euo pipefail

# shellcheck source=lib/head.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/head.sh"
app=$(program "${1:-}" "orvanta_menus.sh <path to Orvanta>")
begin_test orvanta-menus app_pid wm_pid xvfb_pid

# The reverb box in window coordinates (pinned below): 863, 68, 140 x 20.
reverb_box=(900 78)
reverb_box_area=120x16+866+70

mkdir -p "$work/home/.config/Orvanta" "$work/tmp"
capture_audio_in "$work/home" "$work/out.raw"
cat > "$work/home/.config/Orvanta/layout.json" <<'EOT'
{ "version": 1, "items": { "main.reverb": [853, 28, 241, 168], "reverb.spaceBox": [10, 40, 140, 20] } }
EOT

start_desktop 1920x1080
sleep 1 # see linux-juce.md: the window manager's atoms must exist first

start_orvanta
wait_for 30 captured_at_least $bytes_per_second || fail "no audio reached the capture device"

picture() { import -silent -window "$window" -crop "$1" +repage rgb:- 2>/dev/null | md5sum; }
box_differs_from() { [[ $(picture "$reverb_box_area") != "$1" ]]; }

# --- A list left open takes Down and Return --------------------------------------
for round in 1 2 3; do
    before=$(picture "$reverb_box_area")
    sleep 4
    xdotool mousemove --window "$window" "${reverb_box[@]}" click 1
    sleep 4.5
    xdotool key Down
    sleep 0.2
    xdotool key Return
    wait_for 10 box_differs_from "$before" || fail "round $round: Down and Return in the reverb list, open for 4.5 s, chose nothing"
done
echo "the reverb list, left open for 4.5 s, took Down and Return three times out of three"

# --- Keys held while a list is open play nothing ---------------------------------
settle
xdotool mousemove --window "$window" "${reverb_box[@]}" click 1
sleep 0.5
from=$(captured)
xdotool keydown a; sleep 0.5; xdotool keyup a
settle
to=$(captured)
xdotool key Escape

python3 - "$work/out.raw" "$from" "$to" <<'EOT' || fail "a key held while a list was open played a note"
import math, struct, sys

data = open(sys.argv[1], "rb").read()
begin, end = int(sys.argv[2]) // 4 * 4, int(sys.argv[3]) // 4 * 4
raw = data[begin:end]
left = struct.unpack("<%dh" % (len(raw) // 2), raw[: len(raw) // 2 * 2])[0::2]
loudest = max((abs(s) for s in left), default=0) / 32768
print("while the list was open, the loudest sample was %.4f" % loudest)
sys.exit(0 if loudest < 0.002 else 1)
EOT

! grep -q "JUCE Assertion" "$work/app.log" || fail "Orvanta logged a JUCE assertion"
echo "PASS"
