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
# The names of the tests that failed, per configuration, repeated at the very end of the output
# so that they stand in the last lines a CI log shows.
failures="$(mktemp)"
trap 'rm -rf "$home" "$failures"' EXIT
export HOME="$home"

# Runs ctest for one build folder under a virtual display with a window manager. The window
# manager's output goes to window-manager.log in that folder. Returns 125 when the window manager
# does not start: no test can tell anything then.
run_tests() {
    xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
        tests="$0"
        root="$1"
        check="$2"
        log="$tests/window-manager.log"
        # twm runs in the C locale: under a UTF-8 locale it asks for font sets that a server
        # without core font packages lacks. Its configuration names the server'"'"'s built-in fonts.
        # The display must answer first: a window manager started before it does exits at once.
        deadline=$((SECONDS + 60))
        while "$check"; [ $? -eq 2 ]; do
            if [ "$SECONDS" -ge "$deadline" ]; then
                echo "test.sh: the virtual display $DISPLAY did not answer within 60 s" >&2
                exit 125
            fi
            sleep 0.1
        done
        LC_ALL=C twm -f "$root/tests/twmrc" >"$log" 2>&1 &
        wm=$!
        # Waits until twm manages the display (it holds the root window'"'"'s redirection).
        deadline=$((SECONDS + 60))
        until "$check"; do
            if ! kill -0 "$wm" 2>/dev/null; then
                echo "test.sh: the window manager twm exited at start-up ($(head -n 1 "$log")); see $log" >&2
                exit 125
            fi
            if [ "$SECONDS" -ge "$deadline" ]; then
                echo "test.sh: the window manager twm did not take the display within 60 s; see $log" >&2
                kill "$wm"
                exit 125
            fi
            sleep 0.1
        done
        ctest --test-dir "$tests" --output-on-failure --timeout 300 -j "$(nproc)"
        status=$?
        kill "$wm" 2>/dev/null
        exit $status
    ' "$1" "$root" "$build/tests/vesperine_wm_check"
}

# Notes the failed tests of one configuration's ctest run, given its build folder and status.
note_failures() {
    local list="$1/Testing/Temporary/LastTestsFailed.log"
    if [ "$2" -ne 0 ] && [ -s "$list" ]; then
        echo "test.sh: failed in $(basename "$1"):" >>"$failures"
        sed 's/^/    /' "$list" >>"$failures"
    fi
}
report() {
    if [ -s "$failures" ]; then
        cat "$failures"
    fi
    if [ "$status" -eq 0 ]; then
        echo "test.sh: every configuration passed"
    else
        echo "test.sh: failed (status $status)"
    fi
}

# Both configurations run even when the first fails; the script fails when either does.
status=0
run_tests "$build" || status=$?
note_failures "$build" "$status"
if [ "$status" -eq 125 ]; then
    exit 1
fi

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
sanitize_status=0
run_tests "$sanitize" || sanitize_status=$?
note_failures "$sanitize" "$sanitize_status"
if [ "$sanitize_status" -ne 0 ]; then
    status=$sanitize_status
fi
if [ "$status" -eq 125 ]; then
    exit 1
fi

# --- Scalar forms and formatting -----------------------------------------------------------------
# The engine built with its scalar forms must pass its tests and render exactly what the vector
# paths render; every C++ file must be as clang-format writes it with the repository's style.
"$root/scripts/test-scalar.sh" "$build" || { status=$?; echo "test.sh: failed in test-scalar.sh" >>"$failures"; }
"$root/scripts/check-format.sh" || { status=$?; echo "test.sh: failed in check-format.sh" >>"$failures"; }
report
exit $status
