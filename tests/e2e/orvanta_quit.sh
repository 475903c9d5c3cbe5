#!/usr/bin/env bash
# Starts Orvanta on its own X server with a fresh HOME, moves the output gain, and
# ends it as a desktop does, each time from a fresh HOME:
#   - SIGTERM (a shutdown), SIGHUP (a closed terminal), SIGTERM and SIGHUP together
#     (a logout), SIGINT (Ctrl+C in its terminal): the program quits as after its close
#     box, with exit code 0;
#   - its X server ends under it: the program ends by itself, with exit code 0.
# Each time settings.xml then holds the moved gain, and nothing logged a JUCE assertion.
#
# Usage: bash orvanta_quit.sh <path to Orvanta>
set -euo pipefail

# shellcheck source=lib/head.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/head.sh"
app=$(program "${1:-}" "orvanta_quit.sh <path to Orvanta>")
begin_test orvanta-quit app_pid wm_pid xvfb_pid

# A fifth of the way along the gain slider, in window coordinates (pinned below).
gain_slider=(941 693)

settings=$work/home/.config/Orvanta/settings.xml

# A fresh HOME with the output panel and its slider at their built-in places.
fresh_home() {
    rm -rf "$work/home" "$work/tmp"
    mkdir -p "$work/home/.config/Orvanta" "$work/tmp"
    cat > "$work/home/.config/Orvanta/layout.json" <<'EOT'
{ "version": 1, "items": { "main.output": [853, 636, 241, 116], "output.gain": [54, 47, 171, 20] } }
EOT
}

# Starts Orvanta and moves its gain; the gain the slider then shows is in $work/moved.
start_and_move_gain() {
    start_orvanta
    sleep 1 # the window settles on its place
    xdotool mousemove --window "$window" "${gain_slider[@]}" click 1
    sleep 0.5
    [[ ! -e $settings ]] || fail "settings.xml was written before the program ended"
}

# end_and_check WHAT: waits for the program to end by itself, then checks its exit
# code, the gain in settings.xml and the log.
end_and_check() {
    exited() { ! kill -0 "$app_pid" 2>/dev/null; }
    wait_for 60 exited || fail "Orvanta did not end after $1"
    local status=0
    wait "$app_pid" || status=$?
    app_pid=""
    (( status == 0 )) || fail "Orvanta ended with code $status after $1"

    [[ -f $settings ]] || fail "no settings.xml after $1"
    local gain
    gain=$(sed -n 's/.*outGain="\([^"]*\)".*/\1/p' "$settings")
    [[ -n $gain ]] && (( $(echo "$gain < 0.5" | bc) )) \
        || fail "settings.xml after $1 does not hold the moved gain (outGain \"$gain\"): $(cat "$settings")"
    ! grep -q "JUCE Assertion" "$work/app.log" || fail "a JUCE assertion was logged after $1"
    echo "$1: exit code 0, settings.xml holds outGain $gain"
}

start_desktop 1920x1080

for signals in TERM HUP "TERM HUP" INT; do
    fresh_home
    start_and_move_gain
    for s in $signals; do
        kill -s "$s" "$app_pid"
    done
    end_and_check "SIG${signals// / and SIG}"
done

# The X server goes away under the program.
fresh_home
start_and_move_gain
end_processes "$wm_pid" "$xvfb_pid"
wm_pid="" xvfb_pid=""
end_and_check "the end of its X server"

echo "PASS"
