#!/usr/bin/env bash
# Fresh Debian bookworm, as root: install, build and run the whole test suite. The time
# of each stage is printed at the end, also when a stage fails.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
stage_times=()
stage_start=$SECONDS
run_start=$SECONDS
stage_done() {
    stage_times+=("$(printf '%-34s %6d s' "$1" $(( SECONDS - stage_start )))")
    stage_start=$SECONDS
}
print_stage_times() {
    echo "Stage times on $jobs cores:"
    printf '  %s\n' "${stage_times[@]}"
    printf '  %-34s %6d s\n' "total" $(( SECONDS - run_start ))
}
# The main build and the README's main command on a fresh clone share a compiler cache of
# this run's own, empty at its start and removed at its end (no other cache is read, and
# CCACHE_DISABLE from outside does not apply to it). The clone, placed under this checkout
# (build-fresh-clone/), builds from its own sources: each of its compiles whose sources,
# headers and flags match one of the main build's takes that object, any other compiles
# (juce_core.cpp, which holds the time of its compile). The cache reads the compiler's own
# list of headers (depend mode) and stores uncompressed: it adds no compile work.
cache=$(mktemp -d)
export CCACHE_DIR=$cache CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1 CCACHE_NOCOMPRESS=1
unset CCACHE_DISABLE
launchers=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Jobs that run beside the stages after the main build, each in a process group of its
# own that ends with this script. They mostly wait on windows, so they take little from
# the builds beside them; the time each took is printed with the stages.
beside_names=() beside_pids=() beside_logs=()
beside() { # beside NAME COMMAND...
    local log
    log=$(mktemp)
    setsid bash -c 'SECONDS=0; "$@"; status=$?; echo "took $SECONDS s"; exit $status' _ "${@:2}" >"$log" 2>&1 &
    beside_names+=("$1") beside_pids+=($!) beside_logs+=("$log")
}
await_beside() {
    local k status failed=0
    for k in "${!beside_pids[@]}"; do
        status=0
        wait "${beside_pids[k]}" || status=$?
        beside_pids[k]=""
        cat "${beside_logs[k]}"
        stage_times+=("$(printf '%-34s %6s s' "${beside_names[k]}" "$(sed -n 's/^took \([0-9]*\) s$/\1/p' "${beside_logs[k]}")")")
        (( status == 0 )) || { echo "${beside_names[k]}: failed"; failed=1; }
    done
    stage_done "waiting for the jobs beside"
    return $failed
}
finish() {
    local pid
    for pid in "${beside_pids[@]}"; do
        [[ -n $pid ]] && kill -TERM -- "-$pid" 2>/dev/null || true
    done
    rm -rf "${beside_logs[@]}" "$cache"
    print_stage_times
}
trap finish EXIT

bash tools/install-deps.sh
stage_done "packages"
bash tools/build.sh "${launchers[@]}"
stage_done "main build"

# The end-to-end tests of the main build. Only one that fails is run once more: they drive
# real windows under Xvfb, where a busy machine now and then loses a key or a window event.
# A real fault fails twice.
beside "main build's end-to-end tests" ctest --test-dir build --output-on-failure -L e2e --repeat until-pass:2
mkdir -p build-fresh-clone
beside "main command on a fresh clone" env TMPDIR="$PWD/build-fresh-clone" CMAKE_C_COMPILER_LAUNCHER=ccache \
    CMAKE_CXX_COMPILER_LAUNCHER=ccache bash tests/e2e/orvanta_main_command.sh

ctest --test-dir build --output-on-failure --parallel "$jobs" -L unit
stage_done "main build's unit tests"

# The string bank's threaded tests under ThreadSanitizer: the engine alone, on JUCE's
# audio modules.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_TSAN=ON -DORVANTA_BENCH=OFF
cmake --build build-tsan --parallel "$jobs" --target engine_tests
stage_done "ThreadSanitizer build"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/engine_tests --gtest_filter='StringBank*'
stage_done "ThreadSanitizer tests"

# One clang build under AddressSanitizer and UndefinedBehaviorSanitizer for the unit test
# programs and the libFuzzer targets of every file reader.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANTA_FUZZ=ON -DORVANTA_BENCH=OFF
fuzz_targets=$(basename -s .cpp fuzz/fuzz_*.cpp)
# shellcheck disable=SC2086
cmake --build build-fuzz --parallel "$jobs" --target cdl_tests engine_tests ui_tests platform_tests editor_tests $fuzz_targets
stage_done "ASan/UBSan build"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tools/ubsan.supp"
# No second chance here: a test that fails once fails the run.
ctest --test-dir build-fuzz --output-on-failure --parallel "$jobs" -L unit
stage_done "ASan/UBSan unit tests"

# Each fuzz target for ORVANTA_FUZZ_SECONDS (default 20), as many at once as there are
# cores, seeded from fuzz/corpus/<reader> (the string model's two targets share
# fuzz/corpus/json): every seed is replayed first, then mutated.
fuzz_one() {
    local name=$1 reader seeds corpus log
    reader=${name#fuzz_}
    reader=${reader#juce_}
    seeds=fuzz/corpus/$reader
    [ -d "$seeds" ] || seeds=fuzz/corpus/json
    corpus=$(mktemp -d)
    log=$(mktemp)
    cp "$seeds"/* "$corpus"/
    if ! "build-fuzz/fuzz/$name" -max_total_time="${ORVANTA_FUZZ_SECONDS:-20}" -max_len=65536 -timeout=30 \
            -rss_limit_mb=4096 -artifact_prefix="$corpus/" "$corpus" > "$log" 2>&1; then
        tail -n 60 "$log"
        echo "$name: failed; the input that failed is in $corpus"
        return 1
    fi
    echo "$name: $(grep -m 1 "^Done" "$log" || echo "finished"), no failure"
    rm -rf "$corpus" "$log"
}
export -f fuzz_one
# shellcheck disable=SC2086
printf '%s\n' $fuzz_targets | xargs -P "$jobs" -I '{}' bash -c 'fuzz_one {}'
stage_done "fuzzing"

await_beside
