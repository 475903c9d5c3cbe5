#!/usr/bin/env bash
# Installs everything Orvanta needs to build, run and test on Debian bookworm (run as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(
    # toolchain and build
    g++ cmake ninja-build pkg-config git ca-certificates ccache
    # JUCE 7 from Debian, with the system libraries its headers need
    juce-modules-source
    libasound2-dev zlib1g-dev libfreetype-dev libpng-dev libjpeg-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    # fonts at run time
    fontconfig-config fonts-dejavu-core
    # tests and benchmarks
    libgtest-dev libbenchmark-dev libstk-dev
    clang libclang-rt-14-dev
    # windows under Xvfb, audio capture
    xvfb xauth xdotool imagemagick x11-utils openbox xsettingsd pv sox bc python3
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
