#!/usr/bin/env bash
# Fresh Debian bookworm, as root: install, build and run the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh

# The string bank's threaded tests under ThreadSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_TSAN=ON -DORVANTA_BENCH=OFF
cmake --build build-tsan --parallel "$(nproc)" --target engine_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure --parallel "$(nproc)" -R '^StringBank'

# One clang build under AddressSanitizer and UndefinedBehaviorSanitizer for the unit test
# programs and the libFuzzer targets of every file reader.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANTA_FUZZ=ON -DORVANTA_BENCH=OFF
fuzz_targets=$(basename -s .cpp fuzz/fuzz_*.cpp)
cmake --build build-fuzz --parallel "$(nproc)" --target cdl_tests engine_tests ui_tests editor_tests $fuzz_targets

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tools/ubsan.supp"
# The sanitizers slow the window tests' timers and threads several times over, so a
# failing test here too runs once more; what a sanitizer finds fails every time.
ctest --test-dir build-fuzz --output-on-failure --parallel "$(nproc)" -E '^e2e\.' --repeat until-pass:2

# Each fuzz target for a bounded time, seeded from fuzz/corpus/<reader> (the string
# model's two targets share fuzz/corpus/json).
for name in $fuzz_targets; do
    reader=${name#fuzz_}
    reader=${reader#juce_}
    seeds=fuzz/corpus/$reader
    [ -d "$seeds" ] || seeds=fuzz/corpus/json
    corpus=$(mktemp -d)
    log=$(mktemp)
    cp "$seeds"/* "$corpus"/
    if ! "build-fuzz/fuzz/$name" -max_total_time="${ORVANTA_FUZZ_SECONDS:-60}" -max_len=65536 -timeout=10 \
            -rss_limit_mb=4096 -artifact_prefix="$corpus/" "$corpus" > "$log" 2>&1; then
        tail -n 60 "$log"
        echo "$name: failed; the input that failed is in $corpus"
        exit 1
    fi
    echo "$name: $(grep -m 1 "^Done" "$log" || echo "finished"), no failure"
    rm -rf "$corpus" "$log"
done

# Every unit and end-to-end test; its summary closes the output. A test that fails
# is run once more: the end-to-end tests drive real windows under Xvfb, where a busy
# machine now and then loses a key or a window event. A real fault fails twice.
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --repeat until-pass:2
