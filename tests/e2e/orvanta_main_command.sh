#!/usr/bin/env bash
# The README's main command on a fresh clone: clones the committed state of a checkout
# into a scratch folder and runs "bash tools/run.sh" there, on its own X server with its
# own HOME and TMPDIR, then checks: the command built both programs and none of the tests
# or benchmarks; the window it shows is named "Orvanta", belongs to the clone's program,
# reaches 1109 x 882 and is drawn; nothing logged a JUCE assertion. Then it ends the
# program. The clone builds everything it needs from its own sources, which takes minutes
# (tools/test.sh gives it the compiler cache its main build filled).
#
# Usage: bash orvanta_main_command.sh [checkout]   (default: the one holding this script)
set -euo pipefail

# shellcheck source=lib/head.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/head.sh"
repo=${1:-$(git -C "$(dirname "${BASH_SOURCE[0]}")" rev-parse --show-toplevel)}
begin_test orvanta-main-command app_pid wm_pid xvfb_pid
# The build runs in a process group of its own, which ends with the test.
undo_at_exit() { [[ -z $app_pid ]] || kill -TERM -- "-$app_pid" 2>/dev/null || true; }

clone=$work/clone
git clone -q "$repo" "$clone" || fail "could not clone $repo"
echo "cloned $(git -C "$clone" log -1 --format='%h %s')"
mkdir -p "$work/home" "$work/tmp"

start_desktop 1920x1080

# run.sh ends by starting the program in its own process, so $app_pid becomes Orvanta's.
(cd "$clone" && HOME=$work/home TMPDIR=$work/tmp exec setsid bash tools/run.sh) >"$work/app.log" 2>&1 &
app_pid=$!
started=$SECONDS

# The build takes minutes on two cores, longer on a busy machine: the limit only catches a
# hang. Looked at every second, to leave the build the processor.
until [[ $(readlink "/proc/$app_pid/exe" 2>/dev/null) == */Orvanta ]]; do
    kill -0 "$app_pid" 2>/dev/null || fail "tools/run.sh ended without starting Orvanta"
    (( SECONDS - started < 3000 )) || fail "tools/run.sh did not start Orvanta within 3000 s"
    sleep 1
done
echo "Orvanta started $(( SECONDS - started )) s after tools/run.sh"

app=$clone/build/synth/Orvanta_artefacts/RelWithDebInfo/Orvanta
editor=$clone/build/editor/OrvantaLayout_artefacts/RelWithDebInfo/OrvantaLayout
[[ $(readlink "/proc/$app_pid/exe") == "$app" ]] \
    || fail "the program started is $(readlink "/proc/$app_pid/exe"), not the README's $app"
[[ -x $editor ]] || fail "the layout editor is not at the README's path $editor"
for unwanted in tests/engine_tests tests/ui_tests bench/engine_bench; do
    [[ ! -e $clone/build/$unwanted ]] || fail "the main command built $unwanted"
done

# Beside busy stages the program starts slowly: long waits.
shown() { [[ -n $(xdotool search --onlyvisible --name '^Orvanta$' 2>/dev/null) ]]; }
wait_for 1200 shown || fail "no Orvanta window appeared"
window=$(find_window '^Orvanta$') || fail "no lasting Orvanta window appeared"
size() { xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
sized() { [[ $(size) == 1109x882 ]]; }
wait_for 600 sized || fail "the window is $(size), not 1109x882"

# A drawn window has its panels, texts and keys: many colours. A blank one has one or two.
colours() { import -silent -window "$window" png:- 2>/dev/null | identify -format '%k' - 2>/dev/null || echo 0; }
drawn() { (( $(colours) >= 100 )); }
wait_for 600 drawn || fail "the window shows only $(colours) colours: it was not drawn"
echo "window 1109x882 with $(colours) colours"

! grep -q "JUCE Assertion" "$work/app.log" || fail "Orvanta logged a JUCE assertion"
echo "PASS"
