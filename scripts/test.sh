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

# Runs ctest for one build folder under a virtual display with a window manager.
run_tests() {
    xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
        twm -f "$1/tests/twmrc" >/dev/null 2>&1 &
        wm=$!
        sleep 1
        ctest --test-dir "$0" --output-on-failure --timeout 300 -j "$(nproc)"
        status=$?
        kill "$wm" 2>/dev/null
        exit $status
    ' "$1" "$root"
}

# Both configurations run even when the first fails; the script fails when either does.
status=0
run_tests "$build" || status=$?

# Second configuration: the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer, in
# Debug so the framework's assertions are live. Only the unit-test target is built.
sanitize="$root/build-sanitize"
cmake -S "$root" -B "$sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESPERINE_SANITIZERS=ON \
    -DVESPERINE_BUILD_TESTS=ON -DVESPERINE_BUILD_BENCHMARKS=OFF
cmake --build "$sanitize" --parallel "$(nproc)" --target vesperine_tests

# Every report fails its test. tests/sanitizers/ubsan.supp names the one framework flaw that the
# checker would otherwise report, and says why.
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/sanitizers/ubsan.supp"
run_tests "$sanitize" || status=$?

# --- Scalar forms and formatting -----------------------------------------------------------------
# The engine built with its scalar forms must pass its tests and render exactly what the vector
# paths render; every C++ file must be as clang-format writes it with the repository's style.
"$root/scripts/test-scalar.sh" "$build" || status=$?
"$root/scripts/check-format.sh" || status=$?
exit $status
