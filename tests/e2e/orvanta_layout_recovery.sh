#!/usr/bin/env bash
# Ends OrvantaLayout as a desktop can, each time from a fresh HOME: SIGTERM (a logout),
# SIGHUP (a closed terminal), SIGINT (Ctrl+C) and the end of its X server, once with the
# editor clean and twice with an unsaved edit (the second time with its "Unsaved
# changes" box open), on 1366 x 768 and 1920 x 1080 screens in turn. Checks each time:
# the editor ends by itself with exit code 0 and logs no JUCE assertion (the time it
# takes is printed, not checked); "layout.json" is untouched; a clean editor leaves no
# recovery file, an edited one leaves ".layout.json.recovery" beside the layout file,
# holding the saved item and the edited one, and no temporary file. Started again (on a
# new X server after the X loss), the editor shows the edit as unsaved: title
# "OrvantaLayout *", text in its status line (empty at a clean start); Ctrl+S writes
# into "layout.json" exactly what the recovery file held and removes it, and the clean
# editor then closes with exit code 0. First, one question at a time: the close box
# pressed while "Layout changed on disk" is open shows no second box, and asks about
# the unsaved changes once that question is answered "Cancel".
# Screenshots are kept in the scratch folder when ORVANTA_E2E_KEEP is set.
#
# Usage: bash orvanta_layout_recovery.sh <path to Orvanta> <path to OrvantaLayout>
set -euo pipefail

# shellcheck source=lib/head.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/head.sh"
usage="orvanta_layout_recovery.sh <path to Orvanta> <path to OrvantaLayout>"
program "${1:-}" "$usage" >/dev/null
editor_from "${2:-}" "$usage"
begin_test orvanta-layout-recovery editor_pid wm_pid xvfb_pid

config=$work/home/.config/Orvanta
layout=$config/layout.json
recovery=$config/.layout.json.recovery
rounds=0

exited() { ! kill -0 "$1" 2>/dev/null; }
titled() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

fresh_home() {
    rm -rf "${work:?}/home" "${work:?}/tmp"
    mkdir -p "$config" "$work/tmp"
    printf '{ "version": 1, "items": { "main.presets": [5, 636, 337, 124] } }\n' > "$layout"
    cp "$layout" "$work/layout.orig"
    stat -c '%i %Y' "$layout" > "$work/layout.stat"
}

desktop_up=""
# desktop SIZE: a desktop of that size, the running one when it has it.
desktop() {
    [[ $desktop_up == "$1" ]] && return 0
    [[ -n $desktop_up ]] && desktop_down
    start_desktop "$1"
    sleep 1 # the window manager's atoms exist before the editor starts
    desktop_up=$1
}
desktop_down() {
    end_processes "$wm_pid" "$xvfb_pid"
    wm_pid="" xvfb_pid="" desktop_up=""
}

# start_editor: with the test's HOME and TMPDIR and SIGINT as a terminal leaves it (a
# script's background job would start with it ignored). Sets editor_pid and window.
start_editor() {
    HOME=$work/home TMPDIR=$work/tmp env --default-signal=INT "$editor" >>"$work/editor.log" 2>&1 &
    editor_pid=$!
    window=$(find_window '^OrvantaLayout( \*)?$') || fail "no OrvantaLayout window appeared"
    wait_for 30 activated || fail "the editor's window did not become the active one ($(active_name) is)"
}
activated() {
    [[ $(xdotool getactivewindow 2>/dev/null) == "$window" ]] && return 0
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    return 1
}
active_name() { xdotool getactivewindow getwindowname 2>/dev/null || echo "no window"; }

# edit: Tab selects an item, Right moves it (both again when a key was lost).
edit() {
    local _
    for _ in 1 2 3 4 5; do
        xdotool key Tab Right
        wait_for 10 titled '^OrvantaLayout \*$' && return 0
    done
    import -window root "$work/no-edit.png"
    fail "Tab and Right did not make an edit ($(active_name) is active)"
}

# wait_end SINCE WHAT: the editor ends by itself with exit code 0 and logged no
# assertion; prints how long it took since SINCE (an EPOCHREALTIME), looked at every 10 ms.
wait_end() {
    local since=$1 what=$2 status=0 took
    while kill -0 "$editor_pid" 2>/dev/null; do
        (( ${EPOCHREALTIME%.*} - ${since%.*} < 60 )) || fail "OrvantaLayout did not end after $what"
        sleep 0.01
    done
    took=$(echo "$EPOCHREALTIME - $since" | bc)
    wait "$editor_pid" || status=$?
    editor_pid=""
    (( status == 0 )) || fail "OrvantaLayout ended with code $status after $what"
    ! grep -q "JUCE Assertion" "$work/editor.log" || fail "a JUCE assertion was logged after $what"
    printf '%s: ended after %.2f s\n' "$what" "$took"
}

# end_editor ENDING WHAT: ENDING is TERM, HUP, INT, or X (its X server killed).
end_editor() {
    local since=$EPOCHREALTIME
    if [[ $1 == X ]]; then
        kill "$xvfb_pid"
    else
        kill -s "$1" "$editor_pid"
    fi
    wait_end "$since" "$2"
    [[ $1 != X ]] || desktop_down
}

layout_untouched() {
    cmp -s "$layout" "$work/layout.orig" && [[ $(stat -c '%i %Y' "$layout") == "$(cat "$work/layout.stat")" ]]
}

# The status line (20 px high, 28 px above the content's bottom, 8 px in from both
# sides): the number of its pixels that are not the background's colour.
status_pixels() {
    local w h
    read -r w h < <(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
    import -silent -window "$window" -crop "$(( w - 16 ))x20+8+$(( h - 28 ))" +repage -depth 8 rgb:- 2>/dev/null \
        | python3 -c 'import sys; d = sys.stdin.buffer.read(); print(sum(1 for i in range(0, len(d) - 2, 3) if d[i:i + 3] != b"\x20\x22\x25"))'
}

status_shown() { (( $(status_pixels) > 50 )); }
status_empty() { (( $(status_pixels) == 0 )); }

ending_name() { case $1 in TERM|HUP|INT) echo "SIG$1" ;; X) echo "the end of its X server" ;; esac; }

# clean_round ENDING SIZE: a clean editor ends and writes nothing.
clean_round() {
    local what
    what="$(ending_name "$1") of a clean editor on $2"
    fresh_home
    desktop "$2"
    start_editor
    titled '^OrvantaLayout$' || fail "the editor started dirty"
    end_editor "$1" "$what"
    [[ ! -e $recovery ]] || fail "a recovery file after $what"
    layout_untouched || fail "layout.json changed after $what"
    [[ -z $(find "$config" -name '*.ovtemp') ]] || fail "a temporary file was left after $what"
    rounds=$(( rounds + 1 ))
}

# edited_round ENDING SIZE [box]: an edit kept through the ending and back after a restart.
edited_round() {
    local what shot
    what="$(ending_name "$1") with an unsaved edit${3:+ and the Unsaved changes box open} on $2"
    fresh_home
    desktop "$2"
    start_editor
    wait_for 30 status_empty || fail "the status line is not empty at a clean start"
    edit
    if [[ -n ${3:-} ]]; then
        key_until alt+F4 titled '^Unsaved changes$' || fail "closing with unsaved changes did not ask"
    fi

    end_editor "$1" "$what"
    [[ -f $recovery ]] || fail "no recovery file after $what"
    # The saved item and the edited one.
    if (( $(grep -c '"main\.' "$recovery") != 2 )) || ! grep -q '"main.presets"' "$recovery"; then
        fail "the recovery file after $what lacks the saved layout or the edit: $(cat "$recovery")"
    fi
    cp "$recovery" "$work/kept"
    layout_untouched || fail "layout.json changed after $what"
    [[ -z $(find "$config" -name '*.ovtemp') ]] || fail "a temporary file was left after $what"

    desktop "$2"
    start_editor
    wait_for 30 titled '^OrvantaLayout \*$' || fail "after $what the restarted editor's title has no mark"
    wait_for 30 status_shown || fail "after $what the restarted editor's status line is empty"
    shot=$work/restart-$rounds-$1.png
    import -window root "$shot"
    layout_untouched || fail "layout.json changed at the restart after $what"

    key_until ctrl+s titled '^OrvantaLayout$' \
        || { import -window root "$work/no-save.png"; fail "Ctrl+S did not save the kept edit after $what ($(active_name) is active)"; }
    cmp -s "$layout" "$work/kept" || fail "the save after $what did not write the kept layout: $(cat "$layout")"
    [[ ! -e $recovery ]] || fail "the recovery file is still there after the save ($what)"

    local since=$EPOCHREALTIME
    key_until alt+F4 exited "$editor_pid" || fail "the saved editor did not close ($what)"
    wait_end "$since" "closing after the save ($what)"
    [[ ! -e $recovery ]] || fail "a recovery file after closing the saved editor ($what)"
    echo "$what: kept, back as unsaved after the restart, saved"
    rounds=$(( rounds + 1 ))
}

# close_box: clicks the close button in the window manager's frame of the editor.
close_box() {
    local r t x y w
    read -r _ r t _ < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,/ /g')
    read -r x y w < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                                                  /Width:/ { w = $2 } END { print x, y, w }')
    xdotool mousemove $(( x + w + r - 11 )) $(( y - t / 2 )) click 1
}
questions() { xdotool search --onlyvisible --name '^(Unsaved changes|Layout changed on disk)$' 2>/dev/null | wc -l; }
one_question() { (( $(questions) == 1 )) && titled "$1"; }

# --- One question at a time ---------------------------------------------------------
# With an edit, a save meets a file changed by another program and asks; the close box
# pressed then waits: after "Cancel" the close asks about the unsaved changes, and the
# close box pressed again while that question is open asks nothing more.
fresh_home
desktop 1366x768
start_editor
edit
printf '{ "version": 1, "items": { "main.presets": [9, 636, 337, 124] } }\n' > "$layout.new"
mv "$layout.new" "$layout"
key_until ctrl+s titled '^Layout changed on disk$' || fail "a save over a file changed on disk did not ask"
close_box
sleep 2
one_question '^Layout changed on disk$' || fail "the close box showed a second question: $(questions) open"
import -window root "$work/questions-disk.png"
xdotool key Escape
wait_for 30 one_question '^Unsaved changes$' || fail "after the answer the waiting close did not ask about the unsaved changes"
close_box
sleep 2
one_question '^Unsaved changes$' || fail "the close box pressed again showed a second question: $(questions) open"
import -window root "$work/questions-close.png"
key_until Escape sh -c '! xdotool search --onlyvisible --name "^Unsaved changes\$" >/dev/null 2>&1' \
    || fail "the question did not go away on Escape"
titled '^OrvantaLayout \*$' || fail "the editor lost its unsaved edit"
end_editor TERM "SIGTERM after the questions"
echo "one question at a time: the close waited for the open question, then asked once"

sizes=(1366x768 1920x1080)
n=0
for ending in TERM HUP INT X; do
    clean_round "$ending" "${sizes[n % 2]}"
    edited_round "$ending" "${sizes[n % 2]}"
    edited_round "$ending" "${sizes[(n + 1) % 2]}" box
    n=$(( n + 1 ))
done
desktop_down

echo "PASS ($rounds rounds)"
