#!/usr/bin/env bash
# Starts Orvanta on its own X server with its own HOME and an ALSA device that
# captures what it plays, then checks: the window is 1109 x 882; a computer key
# sounds at its note's pitch; a new "layout.json" re-lays the window out (the time
# it took is printed; it is timed by no limit, a busy machine takes longer); closing
# the window ends the process with exit code 0.
#
# Usage: bash orvanta_window.sh <path to Orvanta>
set -euo pipefail

# shellcheck source=lib/head.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/head.sh"
app=$(program "${1:-}" "orvanta_window.sh <path to Orvanta>")
begin_test orvanta-window watcher app_pid wm_pid xvfb_pid

mkdir -p "$work/home/.config/Orvanta" "$work/tmp"
capture_audio_in "$work/home" "$work/out.raw"

start_desktop 1920x1080

HOME=$work/home TMPDIR=$work/tmp "$app" >"$work/app.log" 2>&1 &
app_pid=$!

first=$(first_size '^Orvanta$') || fail "no Orvanta window appeared"
[[ $first == 1109x882 ]] || fail "the window first showed at $first, not 1109x882"
window=$(find_window '^Orvanta$') \
    || fail "no Orvanta window appeared"

# Size of the client area; a window can show for a moment before its size arrives.
client_size() { xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
sized() { [[ $(client_size) == 1109x882 ]]; }
wait_for 60 sized || fail "window is $(client_size), expected 1109x882"
geometry=$(client_size)
echo "window size $geometry"

# --- A computer key sounds at its note's pitch ---------------------------------
wait_for 30 captured_at_least $bytes_per_second || fail "no audio reached the capture device"

xdotool mousemove --window "$window" 300 40 click 1
start=$(captured)
xdotool keydown a                       # "a" plays note 60
wait_for 30 captured_at_least $(( start + bytes_per_second )) || fail "audio capture stalled"
xdotool keyup a
wait_for 30 captured_at_least $(( start + 2 * bytes_per_second )) || fail "audio capture stalled"

python3 - "$work/out.raw" "$start" <<'EOF' || fail "the key did not sound at its pitch"
import math, struct, sys

data = open(sys.argv[1], "rb").read()
start = int(sys.argv[2]) // 4 * 4
rate = 48000
expected = 440.0 * 2 ** ((60 - 69) / 12)

def left(begin, end):
    raw = data[begin:end]
    return struct.unpack("<%dh" % (len(raw) // 2), raw[: len(raw) // 2 * 2])[0::2]

before = left(max(0, start - rate * 2), start)
after = left(start, len(data))
quiet = max((abs(s) for s in before), default=0) / 32768
peak = max(abs(s) for s in after) / 32768

# Loudest 4096-sample stretch after the key press.
size, hop = 4096, 1024
best = max(range(0, len(after) - size, hop), key=lambda i: sum(abs(s) for s in after[i:i + size:8]))
x = after[best:best + size]
mean = sum(x) / size
x = [s - mean for s in x]

# Fundamental period: the first autocorrelation peak close to the strongest one.
lags = range(int(rate / 1000), int(rate / 60))
r = {lag: sum(x[i] * x[i + lag] for i in range(size - lag)) / (size - lag) for lag in lags}
top = max(r.values())
lag = next(l for l in lags if r[l] > 0.8 * top and r[l] >= r.get(l - 1, -math.inf) and r[l] >= r.get(l + 1, -math.inf))
a, b, c = r[lag - 1], r[lag], r[lag + 1]
shift = 0.5 * (a - c) / (a - 2 * b + c) if a - 2 * b + c != 0 else 0.0
frequency = rate / (lag + shift)

print("before key: peak %.4f; after: peak %.3f, fundamental %.1f Hz (expected %.1f Hz)"
      % (quiet, peak, frequency, expected))
sys.exit(0 if quiet < 0.001 and peak > 0.02 and abs(frequency / expected - 1) < 0.02 else 1)
EOF

# --- A new layout file re-lays the window out ----------------------------------
# The spot (60, 440) that the keyboard moves to, watched one pixel at a time.
pixel_py=$(dirname "${BASH_SOURCE[0]}")/lib/pixel.py
wood='r > 150 and g > 90 and b < 150 and r > b + 50'
black='(r, g, b) == (0, 0, 0)'

before=$(python3 "$pixel_py" "$window" 60 440 60 "$black") \
    || fail "the spot the keyboard moves to is not black before the layout change ($before)"

# The watch starts before the file is written and times the re-layout from the file's
# modification; the file is polled every 500 ms, the wait lies far beyond any machine's need.
layout=$work/home/.config/Orvanta/layout.json
python3 "$pixel_py" "$window" 60 440 60 "$wood" "$layout" "$work/watching" >"$work/seen" &
watcher=$!
wait_for 60 test -e "$work/watching" || fail "the pixel watch did not start"
printf '{ "version": 1, "items": { "io.keyboard": [47, 380, 662, 72] } }\r\n' > "$layout.tmp"
mv "$layout.tmp" "$layout"
status=0
wait "$watcher" || status=$?
watcher=""
(( status == 0 )) || fail "the keyboard did not move after layout.json was written ($(cat "$work/seen"))"
echo "re-laid out after $(awk '{ print $4 }' "$work/seen") s"

# --- Closing the window ends the process cleanly -------------------------------
xdotool mousemove --window "$window" 300 40 click 1
xdotool key alt+F4

exited() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for 60 exited || fail "Orvanta did not exit after its window was closed"
status=0
wait "$app_pid" || status=$?
app_pid=""
(( status == 0 )) || fail "Orvanta exited with code $status"
echo "closed; exit code 0"
echo "PASS"
