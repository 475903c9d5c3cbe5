# Shared by the end-to-end scripts (through head.sh): polling, keys pressed until they take
# effect, a private X server with a window manager, and audio capture. The caller sets work
# (its scratch folder) and ends $xvfb_pid and $wm_pid when it exits.

# fail MESSAGE: says why the test failed, with the end of each program's log in $work.
fail() {
    echo "FAIL: $*" >&2
    [[ -s $work/app.log ]] && { echo "--- Orvanta output:" >&2; tail -n 20 "$work/app.log" >&2; }
    [[ -s $work/editor.log ]] && { echo "--- OrvantaLayout output:" >&2; tail -n 20 "$work/editor.log" >&2; }
    exit 1
}

now() { date +%s.%N; }

# wait_for SECONDS COMMAND...: polls the command every 0.1 s until it succeeds.
wait_for() {
    local deadline
    deadline=$(echo "$(now) + $1" | bc)
    shift
    until "$@"; do
        (( $(echo "$(now) > $deadline" | bc) )) && return 1
        sleep 0.1
    done
}

# key_until KEY COMMAND...: presses the key until the command succeeds (a key sent while
# the focus is still moving can be lost); at most five tries, each given ample time to
# show its effect.
key_until() {
    local key=$1 _
    shift
    for _ in 1 2 3 4 5; do
        xdotool key "$key"
        wait_for 10 "$@" && return 0
    done
    return 1
}

# start_desktop WIDTHxHEIGHT: Xvfb on a display it picks itself (exported as
# DISPLAY), then openbox with HOME=$work/home, ready once it publishes its work area.
start_desktop() {
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    wait_for 30 test -s "$work/display" || fail "Xvfb did not start"
    export DISPLAY=":$(head -n 1 "$work/display")"

    # openbox has been seen to end at once on a busy machine: it gets three tries.
    local try
    for try in 1 2 3; do
        HOME=$work/home openbox >>"$work/wm.log" 2>&1 &
        wm_pid=$!
        wait_for 60 wm_settled || true
        work_area_published && return 0
        kill "$wm_pid" 2>/dev/null || true
        wait "$wm_pid" 2>/dev/null || true
    done
    tail -n 20 "$work/wm.log" >&2
    fail "openbox did not start"
}

# The window manager has told the root window its work area.
# start_desktop_publishing SIZE [SETTING]: start_desktop, with xsettingsd publishing the
# XSETTINGS line given (e.g. "Xft/DPI 147456") as xsettings_pid, then a second for the
# window manager's atoms to exist (see linux-juce.md).
start_desktop_publishing() {
    start_desktop "$1"
    if [[ -n ${2:-} ]]; then
        echo "$2" > "$work/xsettings.conf"
        xsettingsd -c "$work/xsettings.conf" >"$work/xsettings.log" 2>&1 &
        xsettings_pid=$!
    fi
    sleep 1
}

work_area_published() { xprop -root _NET_WORKAREA 2>/dev/null | grep -q "="; }
wm_settled() { work_area_published || ! kill -0 "$wm_pid" 2>/dev/null; }

# find_window NAME: the visible window so named, within 60 s. A program's first
# window can be replaced by its real one moments after it shows, and a search can
# fail while a window comes or goes: the answer is a window that is still the one
# found half a second later.
find_window() {
    local deadline first second
    deadline=$(echo "$(now) + 60" | bc)
    while (( $(echo "$(now) < $deadline" | bc) )); do
        first=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        sleep 0.5
        second=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        if [[ -n $first && $first == "$second" ]] && xwininfo -id "$first" >/dev/null 2>&1; then
            echo "$first"
            return 0
        fi
    done
    return 1
}

# start_orvanta: starts "$app" with the test's HOME and TMPDIR, its output in
# $work/app.log, and waits until its window has the instrument's size (it can show for
# a moment before). Sets app_pid and window.
start_orvanta() {
    HOME=$work/home TMPDIR=$work/tmp "$app" >"$work/app.log" 2>&1 &
    app_pid=$!
    window=$(find_window '^Orvanta$') || fail "no Orvanta window appeared"
    wait_for 60 orvanta_full_size || fail "the Orvanta window never reached its size"
}
orvanta_full_size() {
    local w
    w=$(xwininfo -id "$window" 2>/dev/null | awk '/Width:/ { print $2 }')
    (( ${w:-0} >= 1000 ))
}

# first_size NAME: the size ("WxH") of the first visible window so named, looked for
# every 20 ms for up to 60 s: what a user sees at the very start.
first_size() {
    local deadline id
    deadline=$(echo "$(now) + 60" | bc)
    while (( $(echo "$(now) < $deadline" | bc) )); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        if [[ -n $id ]]; then
            xwininfo -id "$id" 2>/dev/null | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'
            return 0
        fi
        sleep 0.02
    done
    return 1
}

# capture_audio_in HOME FILE: an ALSA device "default" for programs run with that
# HOME, recording what they play into FILE (interleaved 16-bit stereo at 48 kHz),
# paced to real time so the audio callback runs at its normal rate.
bytes_per_second=192000 # 48 kHz, 2 channels, 16 bit
capture_audio_in() {
    mkdir -p "$1"
    capture_file=$2
    cat > "$1/.asoundrc" <<EOT
pcm.!default { type plug  slave { pcm "cap" format S16_LE rate 48000 channels 2 } }
pcm.cap { type file  slave.pcm "null"  format "raw"  file "|exec pv -q -L $bytes_per_second > $2" }
EOT
}

# captured: the bytes captured so far; captured_at_least BYTES; settle: waits for another
# second of audio to be captured.
captured() { stat -c %s "$capture_file" 2>/dev/null || echo 0; }
captured_at_least() { (( $(captured) >= $1 )); }
settle() {
    local at
    at=$(captured)
    wait_for 30 captured_at_least $(( at + bytes_per_second )) || fail "audio capture stalled"
}

# end_processes PID...: stops every process named (empty ones are passed over) and
# waits for each, for the scripts' exit traps.
end_processes() {
    local pid
    for pid in "$@"; do
        [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    done
    for pid in "$@"; do
        [[ -n $pid ]] && wait "$pid" 2>/dev/null || true
    done
}
