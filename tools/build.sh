#!/usr/bin/env bash
# Configures and builds into build/: every target, or only those named with --target
# (repeatable). Other arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
configure=() targets=()
while (( $# )); do
    if [[ $1 == --target ]]; then
        targets+=(--target "$2")
        shift 2
    else
        configure+=("$1")
        shift
    fi
done
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}"
cmake --build build --parallel "$(nproc)" "${targets[@]}"
