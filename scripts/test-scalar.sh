#!/usr/bin/env bash
# Builds the engine's scalar forms (VESPERINE_FORCE_SCALAR, every vector path turned off) and
# requires of them what the vector paths give: the engine's tests pass, and the offline renderer
# writes the same files to the bit as the ordinary build's.
#   scripts/test-scalar.sh [VECTOR_BUILD_DIR]   (default: build, already built)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
vector="${1:-$root/build}"
scalar="$root/build-scalar"

cmake -S "$root" -B "$scalar" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
    -DVESPERINE_FORCE_SCALAR=ON -DVESPERINE_BUILD_TESTS=ON -DVESPERINE_BUILD_BENCHMARKS=OFF
cmake --build "$scalar" --parallel "$(nproc)" --target vesperine_engine_tests vesperine-render

status=0
"$scalar/tests/engine/vesperine_engine_tests" || status=$?

# The renderer's own settings and presets stay out of the user's home.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work"

# Short blocks, blocks longer than a chunk, mono, and settings that move every path.
scenes=(
    "--block 512"
    "--block 1 --out 1"
    "--block 37 --set Pitch=7 --set Decay=95 --set PreDelay=-120"
    "--block 4096 --set Size=100 --set Depth=100 --set Frequency=5"
    "--block 250 --set PreDelay=300 --set Brightness=10 --set Pitch=-12 --set Size=0"
)
for index in "${!scenes[@]}"; do
    read -r -a options <<<"${scenes[$index]}"
    "$vector/tools/vesperine-render" "$work/vector-$index.wav" --tail 2 "${options[@]}" >/dev/null
    "$scalar/tools/vesperine-render" "$work/scalar-$index.wav" --tail 2 "${options[@]}" >/dev/null
    if ! cmp -s "$work/vector-$index.wav" "$work/scalar-$index.wav"; then
        echo "test-scalar: the scalar forms render differently: ${scenes[$index]}" >&2
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "test-scalar: the scalar forms pass and render the same to the bit"
exit "$status"
