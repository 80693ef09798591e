#!/usr/bin/env bash
# Sets up the machine and builds the plug-in in all its formats.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"

"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$build" -DVESPERINE_BUILD_TESTS=OFF -DVESPERINE_BUILD_BENCHMARKS=OFF

artefacts="$build/Vesperine_artefacts/Release"
echo "VST3:       $artefacts/VST3/Vesperine v2.vst3"
echo "LV2:        $artefacts/LV2/Vesperine v2.lv2"
echo "Standalone: $artefacts/Standalone/Vesperine v2"
