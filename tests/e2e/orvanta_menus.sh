#!/usr/bin/env bash
# Starts Orvanta on its own X server with its own HOME and an ALSA device that
# captures what it plays, then checks its pop-up lists as a user meets them:
#   - the reverb box's list, opened after the window has rested and then left open
#     for 4.5 s, still takes Down and Return, and they choose the next entry (the
#     window lets its picture go after three seconds without a redraw; the redraw
#     after that used to close a list that was a window of its own);
#   - a computer key held while the list is open plays no note;
#   - a list of 1000 presets, at 1366 x 768, 1920 x 1080 and 2560 x 1440 at scale 2,
#     driven by keys alone: after Home and 59 Downs, End and Page Up, the highlighted
#     row is in sight, and Return loads "Preset 0060" (its name in the box as after
#     saving it); the Audio and MIDI menus open (screenshots kept with ORVANTA_E2E_KEEP);
#   - nothing logs a JUCE assertion.
# The boxes are pinned by a "layout.json" at their built-in places.
#
# Usage: bash orvanta_menus.sh <path to Orvanta>
set -euo pipefail

# shellcheck source=lib/head.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/head.sh"
app=$(program "${1:-}" "orvanta_menus.sh <path to Orvanta>")
begin_test orvanta-menus app_pid xsettings_pid wm_pid xvfb_pid

# The reverb box in window coordinates (pinned below): 863, 68, 140 x 20.
reverb_box=(900 78)
reverb_box_area=120x16+866+70

mkdir -p "$work/home/.config/Orvanta" "$work/tmp"
capture_audio_in "$work/home" "$work/out.raw"
cat > "$work/home/.config/Orvanta/layout.json" <<'EOT'
{ "version": 1, "items": { "main.reverb": [853, 28, 241, 168], "reverb.spaceBox": [10, 40, 140, 20],
  "main.presets": [0, 636, 337, 124], "presets.box": [22, 40, 200, 22], "presets.prev": [22, 68, 24, 22],
  "presets.saveAs": [22, 96, 52, 22], "main.output": [853, 766, 241, 116], "output.audio": [10, 80, 36, 19],
  "output.midi": [50, 80, 37, 19] } }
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
end_processes "$app_pid" "$wm_pid" "$xvfb_pid"
app_pid="" wm_pid="" xvfb_pid=""

# --- A list of 1000 presets by keys alone -----------------------------------------
# Places in the main component's coordinates; "at" scales them to the window, which
# is fitted to the screen.
presets=$work/home/.config/Orvanta/Presets
box=(122 687) prev=(34 715) save_as=(48 743) audio=(881 855) midi=(924 855)
highlight="24,31,34" # the list's highlighted row

at() { python3 -c "s = $scale; print(round($1 * s), round($2 * s))"; }
press_at() { xdotool mousemove --window "$window" $(at "$1" "$2") click 1; sleep 0.5; }
shot() { import -silent -window "$window" "$work/$1.png"; }
box_text() { import -silent -window "$window" -crop "$(at 170 16 | tr ' ' x)+$(at 26 679 | tr ' ' +)" +repage rgb:- | md5sum; }
# The longest run of highlighted rows' pixels down the list's left edge.
highlight_run() {
    convert "$work/$1.png" -crop "1x10000+$(at 30 0 | cut -d' ' -f1)+0" +repage txt:- \
        | python3 -c "
import re, sys
run = best = 0
for line in sys.stdin:
    m = re.search(r'\((\d+),(\d+),(\d+)', line)
    if m and not line.startswith('#'):
        run = run + 1 if ','.join(m.groups()) == '$highlight' else 0
        best = max(best, run)
print(best)"
}
expect_highlight_in_sight() {
    local run
    run=$(highlight_run "$1")
    (( run >= $(at 14 0 | cut -d' ' -f1) )) || fail "$2: the highlighted row is out of sight ($run pixels of it)"
}

for screen in "1366x768" "1920x1080" "2560x1440 Gdk/WindowScalingFactor 2"; do
    read -r size setting <<< "$screen"
    rm -rf "$presets"
    mkdir -p "$presets"
    for n in $(seq -f %04g 1 1000); do
        [[ $n == 0060 ]] || echo '<?xml version="1.0" encoding="UTF-8"?><OVPRESET version="1"/>' > "$presets/Preset $n.ovpreset"
    done
    start_desktop_publishing "$size" "$setting"
    HOME=$work/home TMPDIR=$work/tmp "$app" >>"$work/app.log" 2>&1 &
    app_pid=$!
    window=$(find_window '^Orvanta$') || fail "$size: no Orvanta window appeared"
    sleep 3
    scale=$(xwininfo -id "$window" | awk '/Width:/ { print $2 / 1109 }')

    # The reference: "Preset 0060" in the box, as saving it leaves it.
    press_at "${save_as[@]}"
    xdotool type "Preset 0060"; xdotool key Return
    wait_for 30 test -f "$presets/Preset 0060.ovpreset" || fail "$size: Save as wrote no \"Preset 0060\""
    sleep 1
    reference=$(box_text)
    press_at "${prev[@]}"
    [[ $(box_text) != "$reference" ]] || fail "$size: \"<\" left the box as it was"

    # The list opens on "Preset 0059"; the mouse leaves it, then keys alone.
    press_at "${box[@]}"
    xdotool mousemove 0 0; sleep 0.3
    xdotool key Home; sleep 0.2
    xdotool key --delay 40 $(printf 'Down %.0s' $(seq 59)); sleep 0.5
    shot "$size-down"
    expect_highlight_in_sight "$size-down" "$size: after Home and 59 Downs"
    xdotool key End; sleep 0.3; shot "$size-end"
    expect_highlight_in_sight "$size-end" "$size: after End"
    xdotool key Prior; sleep 0.3; shot "$size-pageup"
    expect_highlight_in_sight "$size-pageup" "$size: after Page Up"
    xdotool key Home; sleep 0.2
    xdotool key --delay 40 $(printf 'Down %.0s' $(seq 59)); sleep 0.3
    xdotool key Return; sleep 1
    [[ $(box_text) == "$reference" ]] || fail "$size: Return after Home and 59 Downs did not load \"Preset 0060\""
    echo "$size: the 1000-preset list followed Home, Down, End and Page Up, and Return loaded \"Preset 0060\""

    press_at "${audio[@]}"; shot "$size-audio"; xdotool key Escape; sleep 0.3
    press_at "${midi[@]}"; shot "$size-midi"; xdotool key Escape; sleep 0.3

    end_processes "$app_pid" "$xsettings_pid" "$wm_pid" "$xvfb_pid"
    app_pid="" xsettings_pid="" wm_pid="" xvfb_pid=""
done

! grep -q "JUCE Assertion" "$work/app.log" || fail "Orvanta logged a JUCE assertion"
echo "PASS"
