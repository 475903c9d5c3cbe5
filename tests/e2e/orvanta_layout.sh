#!/usr/bin/env bash
# Starts OrvantaLayout on its own X server with its own HOME, then checks: the
# window, frame included, lies inside the work area and fills it up to 1700 x 940;
# a second start gives no second window and ends by itself; with nothing clicked,
# Tab, Right and Ctrl+S reach the canvas; an arrow key on a
# selected item marks the title dirty, closing then asks and "Cancel" keeps the
# editor open; after a click on the page list Ctrl+S still writes "layout.json"
# and clears the mark, the unreadable file it replaces is kept as
# "layout.json.unreadable", a value typed into X is saved by the toolbar's Save
# button and the keys come back to the canvas, and a running Orvanta (started first, with its own
# HOME sharing the layout file, falling back silently from the unreadable one)
# re-lays its window out; of two saves 200 ms apart Orvanta shows the second;
# a second click into X selects its text; the zoom box's list takes Down, Up and
# Return after a pause; a broken hand edit while nothing is unsaved leaves the canvas
# as it is and is kept aside at the next save;
# closing the dirty editor and choosing "Save" with a full disk (asked
# first about the file copied there, answered "Overwrite") keeps it open and
# dirty; closing the clean window ends the process with exit code 0 (the time it
# takes is printed, not checked),
# writes no settings file and leaves the tuning file alone.
#
# The full disk is a small tmpfs mounted over the layout's folder (needs root);
# elsewhere a folder in the file's place makes the save fail instead.
#
# Usage: bash orvanta_layout.sh <path to Orvanta> <path to OrvantaLayout>
set -euo pipefail

# shellcheck source=lib/head.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/head.sh"
usage="orvanta_layout.sh <path to Orvanta> <path to OrvantaLayout>"
app=$(program "${1:-}" "$usage")
editor_from "${2:-}" "$usage"
begin_test orvanta-layout second_pid editor_pid app_pid wm_pid xvfb_pid
mounted=""
undo_at_exit() { [[ -n $mounted ]] && umount "$mounted" 2>/dev/null || true; }

exited() { ! kill -0 "$1" 2>/dev/null; }

config=$work/home/.config/Orvanta
mkdir -p "$config" "$work/tmp"
printf '12.50\r\n-3.00\r\n' > "$config/tuningData.txt"
cp "$config/tuningData.txt" "$work/tuning.orig"
# A hand edit cut short: both programs must start, and the editor must keep it.
printf '{"items": {"main.presets": [1, 2, 3, 4]' > "$config/layout.json"
cp "$config/layout.json" "$work/layout.broken"

# Orvanta writes its settings at exit: it gets a HOME of its own whose layout file
# is the editor's.
mkdir -p "$work/app-home/.config/Orvanta"
ln -s "$config/layout.json" "$work/app-home/.config/Orvanta/layout.json"

# Tall enough for both windows one above the other.
start_desktop 1920x2000

HOME=$work/app-home TMPDIR=$work/tmp "$app" >"$work/app.log" 2>&1 &
# shellcheck disable=SC2034 # ended at exit (begin_test)
app_pid=$!
app_window=$(find_window '^Orvanta$') || fail "no Orvanta window appeared"
xdotool windowmove "$app_window" 0 0

HOME=$work/home TMPDIR=$work/tmp "$editor" >"$work/editor.log" 2>&1 &
editor_pid=$!

first=$(first_size '^OrvantaLayout$') || fail "no OrvantaLayout window appeared"
[[ $first == 1700x940 ]] || fail "the window first showed at $first, not 1700x940"
window=$(find_window '^OrvantaLayout$') || fail "no OrvantaLayout window appeared"

# --- The window, frame included, inside the work area; at most 1700 x 940 -------
read -r area_x area_y area_w area_h _ < <(xprop -root _NET_WORKAREA | sed 's/.*= *//; s/,/ /g')
# Content size and the outer rectangle (frame included) as "w h left top right bottom".
window_box() {
    local l r t b x y w h
    read -r l r t b < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,/ /g')
    read -r x y w h < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                                                     /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')
    echo "$w $h $(( x - ${l:-0} )) $(( y - ${t:-0} )) $(( x + w + ${r:-0} )) $(( y + h + ${b:-0} )) $(( ${l:-0} + ${r:-0} )) $(( ${t:-0} + ${b:-0} ))"
}
fits_work_area() {
    local w h left top right bottom fw fh
    read -r w h left top right bottom fw fh < <(window_box)
    (( left >= area_x && top >= area_y && right <= area_x + area_w && bottom <= area_y + area_h )) || return 1
    (( w == (area_w - fw < 1700 ? area_w - fw : 1700) && h == (area_h - fh < 940 ? area_h - fh : 940) ))
}
wait_for 60 fits_work_area || fail "window (w h left top right bottom) $(window_box) does not fill work area ${area_x},${area_y} ${area_w}x${area_h}"
echo "window (w h left top right bottom) $(window_box) in work area ${area_w}x${area_h}"
xdotool windowmove "$window" 0 1000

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

titled() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

# --- The canvas has the keys from the start ------------------------------------
# Nothing clicked yet: Tab selects the first item ("main.attack"), Right moves it,
# Ctrl+S saves it (keeping the unreadable file it replaces).
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key Tab
key_until Right titled '^OrvantaLayout \*$' || fail "at start, Tab and Right did not reach the canvas"
key_until ctrl+s titled '^OrvantaLayout$' || fail "at start, Ctrl+S did not save"
grep -q '"main.attack"' "$config/layout.json" || fail "the first save does not hold the item moved at start"
echo "keys at start: Tab, Right and Ctrl+S reach the canvas"

# --- An edit marks the title; closing asks; Ctrl+S saves ------------------------
# The canvas starts at (266, 42) in the window; the presets panel lies at
# (0, 636) on it, so this click selects "main.presets".
xdotool mousemove --window "$window" $(( 266 + 0 + 60 )) $(( 42 + 636 + 60 )) click 1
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
presets_area() { import -silent -window "$app_window" -crop 337x124+0+636 +repage rgb:- 2>/dev/null | md5sum; }
before=$(presets_area)
sleep 0.6
[[ $(presets_area) == "$before" ]] || fail "Orvanta's presets area changes by itself; cannot tell a re-layout"

# The panel now stands at x 101 on the canvas; click where it was and still is,
# then on the page list's current row: the keys stay with the canvas.
xdotool mousemove --window "$window" $(( 266 + 0 + 160 )) $(( 42 + 636 + 60 )) click 1
xdotool mousemove --window "$window" 60 72 click 1
sleep 0.3
written=$(now)
xdotool key ctrl+s
wait_for 60 titled '^OrvantaLayout$' || fail "Ctrl+S after a click on the page list did not save"
saved=$(tr -d ' \r\n' < "$config/layout.json")
[[ $saved =~ \"main\.presets\":\[([0-9]+),636,337,124\] ]] && (( BASH_REMATCH[1] >= 101 )) \
    || fail "layout.json does not hold the moved item: $saved"
echo "saved: $saved"
cmp -s "$config/layout.json.unreadable" "$work/layout.broken" \
    || fail "the unreadable layout file was not kept as layout.json.unreadable"
echo "the unreadable layout file was kept beside the new one"

# --- A value typed into X is saved by the toolbar's Save button ------------------
# The X field stands 194 px from the content's right edge at y 106; Save at (8, 8).
read -r content_w < <(xwininfo -id "$window" | awk '/Width:/ { print $2 }')
xdotool mousemove --window "$window" $(( content_w - 194 + 40 )) 118 click 1
sleep 0.3
xdotool type 150
wait_for 60 titled '^OrvantaLayout \*$' || fail "typing into X did not mark the title"
xdotool mousemove --window "$window" 40 22 click 1
wait_for 60 titled '^OrvantaLayout$' || fail "the toolbar's Save did not save the typed value"
saved=$(tr -d ' \r\n' < "$config/layout.json")
[[ $saved == *'"main.presets":[150,636,337,124]'* ]] || fail "layout.json lacks the typed x 150: $saved"
key_until Right titled '^OrvantaLayout \*$' || fail "after the toolbar's Save, Right did not reach the canvas"
key_until ctrl+s titled '^OrvantaLayout$' || fail "after the toolbar's Save, Ctrl+S did not save"
echo "typed x 150 saved by the toolbar button; the keys came back to the canvas"

relaid_out() { [[ $(presets_area) != "$before" ]]; }
wait_for 60 relaid_out || fail "Orvanta did not re-lay out after the save"
echo "Orvanta re-laid out $(echo "$(now) - $written" | bc) s after the save"

# --- Two saves 200 ms apart, of the same size: Orvanta shows the second ---------
# save_with KEY: the key on the selected panel (10 px), then Ctrl+S.
save_with() {
    xdotool key "$1"
    xdotool key ctrl+s
}
shows() { [[ $(presets_area) == "$1" ]]; }
differs_from() { [[ $(presets_area) != "$1" ]]; }
stable() { local a; a=$(presets_area); sleep 0.6; [[ $(presets_area) == "$a" ]]; }

# What Orvanta shows 20 px further right: one save of both moves.
wait_for 60 stable || fail "Orvanta's presets area does not settle"
start_area=$(presets_area)
xdotool key shift+Right
save_with shift+Right
wait_for 60 differs_from "$start_area" || fail "Orvanta did not re-lay out after a save"
wait_for 60 stable || fail "Orvanta's presets area does not settle"
moved_area=$(presets_area)
xdotool key shift+Left
save_with shift+Left
wait_for 60 shows "$start_area" || fail "Orvanta did not come back to the saved layout"

for round in 1 2; do
    for direction in Right Left; do
        target=$start_area
        [[ $direction == Right ]] && target=$moved_area
        save_with shift+$direction
        sleep 0.2
        second=$(now)
        save_with shift+$direction
        # A missed save is never shown: the wait for it is long and the time it took printed.
        wait_for 60 shows "$target" || fail "Orvanta missed the second of two saves 200 ms apart (round $round, $direction)"
        echo "second of two quick saves seen $(echo "$(now) - $second" | bc) s after it"
    done
done

# --- A second click into X selects its text: a value typed then replaces it -----
xdotool mousemove --window "$window" $(( content_w - 194 + 40 )) 118 click 1
sleep 0.3
xdotool type 160
xdotool mousemove --window "$window" $(( content_w - 194 + 60 )) 118 click 1
sleep 0.3
xdotool type 170
xdotool key Return
key_until ctrl+s titled '^OrvantaLayout$' || fail "Ctrl+S after typing into X did not save"
saved=$(tr -d ' \r\n' < "$config/layout.json")
[[ $saved == *'"main.presets":[170,636,337,124]'* ]] || fail "a second click into X did not select its text: $saved"
echo "a second click into X selected its text: 160, then 170 typed over it"

# --- The zoom box's list takes Down and Return, also after a pause --------------
# The window lets its picture go after three seconds without a redraw; the redraw that
# follows used to close a list that had just opened, and the keys then went to the
# canvas. The box stands at (502, 8), 80 x 28.
picture() { import -silent -window "$window" -crop "$1" +repage rgb:- 2>/dev/null | md5sum; }
zoom_box_differs_from() { [[ $(picture 70x20+507+12) != "$1" ]]; }
zoom_with() {
    local before
    before=$(picture 70x20+507+12)
    sleep 4
    xdotool mousemove --window "$window" 542 22 click 1
    sleep 0.5
    xdotool key "$1"
    sleep 0.2
    xdotool key Return
    wait_for 10 zoom_box_differs_from "$before" && titled '^OrvantaLayout$'
}
zoom_with Down || fail "Down and Return in the zoom box's list did not choose 150 %"
zoom_with Up || fail "Up and Return in the zoom box's list did not choose 100 %"
echo "the zoom box's list took Down, Up and Return"

# --- A broken hand edit while nothing is unsaved: the canvas keeps its layout ---
sleep 0.5
shown=$(picture 600x300+300+100)
printf '{"items": {"main.presets": [9, 9, 9, 9]' > "$config/layout.json.new"
mv "$config/layout.json.new" "$config/layout.json"
sleep 2 # the editor looks at the file every 400 ms
[[ $(picture 600x300+300+100) == "$shown" ]] || fail "a broken hand edit changed the canvas"
titled '^OrvantaLayout$' || fail "a broken hand edit marked the layout as changed"
key_until ctrl+s grep -q '"version"' "$config/layout.json" || fail "Ctrl+S after a broken hand edit did not save"
[[ $(tr -d ' \r\n' < "$config/layout.json") == *'"main.presets":[170,636,337,124]'* ]] \
    || fail "the save after a broken hand edit lost the layout shown: $(cat "$config/layout.json")"
grep -lF '[9, 9, 9, 9]' "$config"/layout.json*.unreadable >/dev/null \
    || fail "the broken hand edit was not kept aside at the save"
echo "a broken hand edit kept the canvas; the next save kept the file aside"

# --- Closing with "Save" on a full disk keeps the editor open and dirty ---------
xdotool key shift+Right
wait_for 60 titled '^OrvantaLayout \*$' || fail "an edit did not mark the title"
cp -a "$config" "$work/config.saved"
if mount -t tmpfs -o size=64k tmpfs "$config" 2>/dev/null; then
    mounted=$config
    cp -a "$work/config.saved/." "$config/"
    dd if=/dev/zero of="$config/filler" bs=1k 2>/dev/null || true
    disk="a full disk"
else
    mv "$config/layout.json" "$work/layout.json.saved"
    mkdir "$config/layout.json"
    disk="a folder in the file's place"
fi
before_failure=$(cat "$config/layout.json" 2>/dev/null || true)

key_until alt+F4 titled '^Unsaved changes$' || fail "closing with unsaved changes did not ask"
# "Save" is the first of the box's three buttons along its bottom.
box=$(xdotool search --onlyvisible --name '^Unsaved changes$' | head -n 1)
read -r box_w box_h < <(xwininfo -id "$box" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
xdotool mousemove --window "$box" $(( box_w * 93 / 400 )) $(( box_h * 161 / 200 )) click 1
wait_for 60 sh -c "! xdotool search --onlyvisible --name '^Unsaved changes\$' >/dev/null 2>&1" \
    || fail "the question did not go away after Save"
# The copy on the small disk is a new file: the editor asks before overwriting it.
if [[ -n $mounted ]]; then
    wait_for 60 titled '^Layout changed on disk$' || fail "the editor did not ask about the file changed on disk"
    box=$(xdotool search --onlyvisible --name '^Layout changed on disk$' | head -n 1)
    read -r box_w box_h < <(xwininfo -id "$box" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
    # "Overwrite" is the first of its three buttons, left of the middle.
    xdotool mousemove --window "$box" $(( box_w * 335 / 1000 )) $(( box_h * 161 / 200 )) click 1
    wait_for 60 sh -c "! xdotool search --onlyvisible --name '^Layout changed on disk\$' >/dev/null 2>&1" \
        || fail "the question about the changed file did not go away after Overwrite"
    echo "asked before overwriting the file changed on disk"
fi
sleep 1
exited "$editor_pid" && fail "OrvantaLayout quit although its save failed on $disk"
titled '^OrvantaLayout \*$' || fail "the title lost its mark although the save failed"
[[ $(cat "$config/layout.json" 2>/dev/null || true) == "$before_failure" ]] \
    || fail "the failed save changed layout.json"
echo "close with Save on $disk: still open and dirty"

if [[ -n $mounted ]]; then
    rm -f "$config/filler"
else
    rmdir "$config/layout.json"
    mv "$work/layout.json.saved" "$config/layout.json"
fi
key_until ctrl+s titled '^OrvantaLayout$' || fail "Ctrl+S with room again did not save"
echo "saved once there was room again"

# --- Closing the clean window ends the process cleanly -------------------------
editor_exited() { exited "$editor_pid"; }
closed_at=$(now)
key_until alt+F4 editor_exited || wait_for 60 editor_exited \
    || fail "OrvantaLayout did not exit after its window was closed"
echo "the clean editor ended $(echo "$(now) - $closed_at" | bc) s after its window was closed"
status=0
wait "$editor_pid" || status=$?
editor_pid=""
(( status == 0 )) || fail "OrvantaLayout exited with code $status"

[[ -e $config/settings.xml ]] && fail "the editor wrote settings.xml"
cmp -s "$config/tuningData.txt" "$work/tuning.orig" || fail "the editor changed the instrument's tuning file"
if [[ -n $mounted ]]; then
    umount "$mounted"
    mounted=""
fi
echo "closed; exit code 0; no settings file, tuning file untouched"
echo "PASS"
