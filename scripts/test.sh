#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test under a virtual X display with a window
# manager (the editor tests open real windows).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"

"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$build" -DVESPERINE_BUILD_TESTS=ON -DVESPERINE_BUILD_BENCHMARKS=ON

# Tests never touch the user's own settings or presets.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home"

xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    twm >/dev/null 2>&1 &
    wm=$!
    sleep 1
    ctest --test-dir "$0" --output-on-failure --timeout 600 -j "$(nproc)"
    status=$?
    kill "$wm" 2>/dev/null
    exit $status
' "$build"
