#!/usr/bin/env bash
# Fresh Debian bookworm, as root: install, build and start Orvanta.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh
app=build/synth/Orvanta_artefacts/RelWithDebInfo/Orvanta
exec "$app"
