#!/usr/bin/env bash
# Installs the Debian packages that building and testing Vesperine v2 need.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git clang-format
    juce-modules-source
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxrandr-dev
    libxinerama-dev libxcursor-dev libxcomposite-dev libxrender-dev libgl-dev
    libflac-dev libvorbis-dev libogg-dev ladspa-sdk
    fonts-b612
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    lilv-utils xvfb xauth twm
)

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
else
    sudo=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${packages[@]}"
