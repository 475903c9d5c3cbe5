#!/usr/bin/env bash
# Fresh Debian bookworm, as root: install, build the two programs (not the tests and
# benchmarks) and start Orvanta.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh --target Orvanta --target OrvantaLayout
exec build/synth/Orvanta_artefacts/RelWithDebInfo/Orvanta
