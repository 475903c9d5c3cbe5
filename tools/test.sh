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

# The string model's readers under libFuzzer, for a bounded time each.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_FUZZ=ON
cmake --build build-fuzz --parallel "$(nproc)"
for target in build-fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus=$(mktemp -d)
    log=$(mktemp)
    cp fuzz/corpus/* "$corpus"/
    if ! "$target" -max_total_time="${ORVANTA_FUZZ_SECONDS:-60}" -max_len=65536 -timeout=10 \
            -artifact_prefix="$corpus/" "$corpus" > "$log" 2>&1; then
        tail -n 60 "$log"
        echo "$name: failed; the input that failed is in $corpus"
        exit 1
    fi
    echo "$name: $(grep -m 1 "^Done" "$log" || echo "finished"), no failure"
    rm -rf "$corpus" "$log"
done

# Every unit and end-to-end test; its summary closes the output.
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
