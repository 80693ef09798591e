#!/usr/bin/env bash
# Configures and builds one configuration: scripts/build.sh [BUILD_DIR] [extra CMake arguments].
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" "$@"
cmake --build "$build" --parallel "$(nproc)"
