#!/usr/bin/env bash
# Starts Orvanta on its own X server with its own HOME and an ALSA device that
# captures what it plays, then plays the computer keys as a new user would and
# counts the notes that reach the engine in the captured audio:
#   - a key pressed at start, before any click, sounds;
#   - a key held through X's auto-repeat sounds one steady note until released;
#   - after typing a value into a knob's text box, a key sounds;
#   - after "Individual" is chosen while a partials knob's text box is being
#     edited (the box is hidden), a key sounds;
#   - text typed into the "Save preset" dialog at once lands in its name field;
#   - Escape cancels the "Load a harpsichord instrument" chooser, which opens with
#     the keys in its file-name field;
#   - a key held while the chooser or the "Save preset" dialog opens types nothing
#     into it, through 1.5 s of auto-repeat; keys pressed after it opened type;
#   - a key held while the focus moves to another program's window ends its note
#     then, not when it is released there;
#   - nothing logs a JUCE assertion, at start or later.
# The controls it clicks are pinned by a "layout.json" at their built-in places.
#
# Usage: bash orvanta_keys.sh <path to Orvanta>
set -euo pipefail

# shellcheck source=lib/head.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/head.sh"
app=$(program "${1:-}" "orvanta_keys.sh <path to Orvanta>")
begin_test orvanta-keys other_pid app_pid wm_pid xvfb_pid

# Click targets in window coordinates, from the pinned bounds below.
saw_sustain_text=(227 112)   # text box under the Saw row's S knob
partials_p_text=(926 459)    # text box under the partials P knob
partials_mode_box=(859 420)  # "Common" / "Individual"
save_as_button=(48 743)
load_button=(498 661)        # "Load..." of the strings panel

mkdir -p "$work/home/.config/Orvanta" "$work/tmp"
capture_audio_in "$work/home" "$work/out.raw"
cat > "$work/home/.config/Orvanta/layout.json" <<'EOT'
{ "version": 1, "items": {
  "main.waveforms": [0, 0, 337, 278], "waveforms.saw.s": [207, 77, 40, 41],
  "main.partials": [339, 402, 747, 230], "partials.knobP": [567, 22, 40, 41], "partials.modeBox": [480, 9, 80, 19],
  "main.presets": [0, 636, 337, 124], "presets.saveAs": [22, 96, 52, 22],
  "main.strings": [339, 636, 190, 126], "strings.load": [132, 16, 54, 19] } }
EOT

start_desktop 1920x1080

# Key auto-repeat on, as on a user's desktop (what "xset r on" does), then checked.
python3 - <<'EOT' || fail "the X server does not auto-repeat keys"
import ctypes, ctypes.util, sys

class KeyboardState(ctypes.Structure):
    _fields_ = [("key_click_percent", ctypes.c_int), ("bell_percent", ctypes.c_int),
                ("bell_pitch", ctypes.c_uint), ("bell_duration", ctypes.c_uint),
                ("led_mask", ctypes.c_ulong), ("global_auto_repeat", ctypes.c_int),
                ("auto_repeats", ctypes.c_char * 32)]

x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
display = x.XOpenDisplay(None)
if not display:
    sys.exit(1)
x.XAutoRepeatOn(ctypes.c_void_p(display))
x.XSync(ctypes.c_void_p(display), 0)
state = KeyboardState()
x.XGetKeyboardControl(ctypes.c_void_p(display), ctypes.byref(state))
sys.exit(0 if state.global_auto_repeat == 1 else 1)
EOT

start_orvanta
wait_for 30 captured_at_least $bytes_per_second || fail "no audio reached the capture device"

# Each step leaves a second of silence behind it, so the notes stand apart.
mark() { echo "$1 $(captured)" >> "$work/marks"; }
strike() { xdotool keydown "$1"; sleep 0.3; xdotool keyup "$1"; settle; }
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }

settle
mark start
strike a                                   # 1: before any click

xdotool keydown s; sleep 2.5; xdotool keyup s   # 2: held through auto-repeat
settle

click "${saw_sustain_text[@]}"             # 3: after an edit of a knob's text box
xdotool type 0.5; xdotool key Return; sleep 0.3     # the box opens with its text selected
strike d

click "${partials_p_text[@]}"              # 4: after the focused text box is hidden
xdotool type 0.2
click "${partials_mode_box[@]}"
xdotool key Down Return; sleep 0.3
import -silent -window "$window" "$work/individual.png"
strike f
mark end

# Typing into the "Save preset" dialog right after it opens.
click "${save_as_button[@]}"
xdotool type Mine; xdotool key Return
saved() { test -f "$work/home/.config/Orvanta/Presets/Mine.ovpreset"; }
wait_for 60 saved || fail "typing into the Save preset dialog did not save \"Mine\""
echo "the Save preset dialog took the typed name"

# Escape in the instrument chooser, with the keys where it puts them.
chooser_open() { xdotool search --onlyvisible --name '^Load a harpsichord instrument$' >/dev/null 2>&1; }
chooser_closed() { ! chooser_open; }
click "${load_button[@]}"
wait_for 60 chooser_open || fail "the instrument chooser did not open"
sleep 0.5
xdotool key Escape
wait_for 10 chooser_closed || fail "Escape did not cancel the instrument chooser"
echo "Escape cancelled the instrument chooser"

# A key held while a dialog opens: the dialog's picture stays as when it opens with no
# key down (but for the caret's blink), until keys pressed after it opened type.
differing_pixels() { compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 || true; }
held_key_types_nothing_into() {
    local name=$1 title=${1//[\^\$]/} id ref held typed
    shift
    dialog_open() { xdotool search --onlyvisible --name "$name" >/dev/null 2>&1; }
    dialog_closed() { ! dialog_open; }
    for ref in ref held; do
        [[ $ref == held ]] && { xdotool keydown a; sleep 0.3; }
        click "$@"
        wait_for 60 dialog_open || fail "\"$title\" did not open"
        sleep 1.5
        id=$(xdotool search --onlyvisible --name "$name" | head -n 1)
        import -silent -window "$id" "$work/dialog-$ref.png"
        if [[ $ref == held ]]; then
            xdotool keyup a; sleep 0.3
            xdotool type bbbbbb; sleep 0.3
            import -silent -window "$id" "$work/dialog-typed.png"
        fi
        xdotool key Escape
        wait_for 10 dialog_closed || fail "Escape did not close \"$title\""
        settle
    done
    held=$(differing_pixels "$work/dialog-ref.png" "$work/dialog-held.png")
    typed=$(differing_pixels "$work/dialog-ref.png" "$work/dialog-typed.png")
    echo "\"$title\": $held pixels changed while a key was held from before it opened, $typed after typing"
    (( held < 100 )) || fail "a key held while \"$title\" opened typed into it"
    (( typed >= 100 )) || fail "keys pressed after \"$title\" opened did not type"
}
held_key_types_nothing_into '^Load a harpsichord instrument$' "${load_button[@]}"
held_key_types_nothing_into '^Save preset$' "${save_as_button[@]}"

python3 - "$work/out.raw" "$work/marks" <<'EOT' || fail "the keys did not play one note each"
import math, struct, sys

data = open(sys.argv[1], "rb").read()
marks = dict(line.split() for line in open(sys.argv[2]))
begin, end = int(marks["start"]) // 4 * 4, int(marks["end"]) // 4 * 4
raw = data[begin:end]
left = struct.unpack("<%dh" % (len(raw) // 2), raw[: len(raw) // 2 * 2])[0::2]

# RMS in 20 ms windows every 5 ms.
rate, size, hop = 48000, 960, 240
env = [math.sqrt(sum(s * s for s in left[i:i + size:4]) / (size / 4)) / 32768
       for i in range(0, len(left) - size, hop)]

# Notes: stretches above the silence threshold. A held note that is struck again
# by each auto-repeat swells and dips as voices start and release; a single one
# holds its level once its decay is over.
quiet = 0.002
notes = []
for k, e in enumerate(env):
    if e > quiet and (k == 0 or env[k - 1] <= quiet):
        notes.append([k, k])
    elif e > quiet:
        notes[-1][1] = k

seconds = lambda windows: windows * hop / rate
for start, end in notes:
    print("note at %.2f s, %.2f s long" % (seconds(start), seconds(end - start)))

expected = ["before any click", "held through auto-repeat", "after a knob edit", "after Individual"]
if len(notes) != len(expected):
    print("expected one note for each of: " + ", ".join(expected))
    sys.exit(1)

start, end = notes[1]
held = env[start + 60:end - 60] # from 300 ms after its start to 300 ms before its end
swing = max(held) / min(held)
print("held note: %.2f s long, level swings by a factor of %.3f" % (seconds(end - start), swing))
sys.exit(0 if seconds(end - start) > 2.4 and swing < 1.2 else 1)
EOT

# A key held while the focus moves to another program's window, and released there,
# ends its note when the focus leaves, long before the key goes up.
xmessage -geometry 300x80+1500+950 -title "other program" "another program" >/dev/null 2>&1 &
other_pid=$!
other=$(find_window '^other program$') || fail "the other program's window did not appear"
click 300 40
settle
away_start=$(captured)
# The key goes up only once the capture has been quiet for 0.75 s: the note ended
# while the key was still down (a note the focus change did not end never goes quiet).
quiet_for_a_while() {
    python3 - "$work/out.raw" <<'EOQ'
import math, os, struct, sys
span = 48000 * 4 * 3 // 4 # 0.75 s of 16-bit stereo
with open(sys.argv[1], "rb") as f:
    size = os.fstat(f.fileno()).st_size // 4 * 4
    if size < span:
        sys.exit(1)
    f.seek(size - span)
    raw = f.read(span)
left = struct.unpack("<%dh" % (len(raw) // 2), raw[: len(raw) // 2 * 2])[0::2]
sys.exit(0 if math.sqrt(sum(s * s for s in left) / len(left)) / 32768 < 0.002 else 1)
EOQ
}
xdotool keydown a; sleep 1
xdotool windowactivate --sync "$other"
wait_for 60 quiet_for_a_while || fail "a key held while the focus left still sounds a minute later"
away_keyup=$(captured)
xdotool keyup a
settle
settle
end_processes "$other_pid"
other_pid=""

python3 - "$work/out.raw" "$away_start" "$away_keyup" <<'EOT' || fail "a key held while the focus left did not end its note"
import math, struct, sys

data = open(sys.argv[1], "rb").read()
begin, keyup = int(sys.argv[2]) // 4 * 4, int(sys.argv[3]) // 4 * 4
raw = data[begin:]
left = struct.unpack("<%dh" % (len(raw) // 2), raw[: len(raw) // 2 * 2])[0::2]
rate, size, hop = 48000, 960, 240
env = [math.sqrt(sum(s * s for s in left[i:i + size:4]) / (size / 4)) / 32768
       for i in range(0, len(left) - size, hop)]
loud = [k for k, e in enumerate(env) if e > 0.002]
if not loud:
    print("the held key played nothing")
    sys.exit(1)
end = loud[-1] * hop / rate
up = (keyup - begin) / 4 / rate
print("focus left a held key: its note ended %.2f s before the key went up" % (up - end))
# The capture file lags what was played by the pipe's buffer (a third of a second).
sys.exit(0 if end < up - 0.5 else 1)
EOT

! grep -q "JUCE Assertion" "$work/app.log" || fail "Orvanta logged a JUCE assertion"
echo "PASS"
