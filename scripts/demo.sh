#!/usr/bin/env bash
# Sets up the machine, builds the plug-in in all its formats and renders the built-in drum pattern
# through the reverb to a WAV file.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"

"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$build" -DVESPERINE_BUILD_TESTS=OFF -DVESPERINE_BUILD_BENCHMARKS=OFF

artefacts="$build/Vesperine_artefacts/Release"
echo "VST3:       $artefacts/VST3/Vesperine v2.vst3"
echo "LV2:        $artefacts/LV2/Vesperine v2.lv2"
echo "Standalone: $artefacts/Standalone/Vesperine v2"

# The offline host renders its built-in test signal through the processor.
demo="$build/vesperine-demo.wav"
"$build/tools/vesperine-render" "$demo"
echo "Demo WAV:   $demo"
