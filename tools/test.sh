#!/usr/bin/env bash
# Fresh Debian bookworm, as root: install, build and run the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)"

# The threaded engine tests again under ThreadSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_TSAN=ON -DORVANTA_BENCH=OFF
cmake --build build-tsan --parallel "$(nproc)" --target engine_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure --parallel "$(nproc)" -R '^StringBank'

# The string model's readers under libFuzzer, for a bounded time.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_FUZZ=ON
cmake --build build-fuzz --parallel "$(nproc)"
for target in build-fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus=$(mktemp -d)
    cp fuzz/corpus/* "$corpus"/ 2>/dev/null || true
    "$target" -max_total_time="${ORVANTA_FUZZ_SECONDS:-60}" -max_len=65536 -timeout=10 "$corpus"
    echo "$name: no crash"
done
