#!/usr/bin/env bash
# Builds Brovanta and runs the whole test suite: what CI runs (.ci/run).
#
#   scripts/test.sh                 every stage below
#   STAGES="release" scripts/test.sh   only the named stages (space-separated)
#
# Stages:
#   release    Release build; every test (unit, editor, bundle through JUCE's hosting, renderer);
#              then the build packaged and the package checked (scripts/check-package.sh)
#   asan       the tests again, built with AddressSanitizer + UndefinedBehaviorSanitizer
#              (LeakSanitizer included), plug-in bundle included
#   tsan       the concurrency stress test built with ThreadSanitizer
#   fuzz       libFuzzer targets (clang), each for a bounded time from the seed corpus
#
# Every test build points the plug-in's version check at a port on 127.0.0.1 (where the endurance
# test serves slow answers), so no test reaches beyond this machine; and treats warnings in our own
# code as errors.
#
# Environment: JOBS (default: number of cores), FUZZ_SECONDS (default 60 per target),
# STRESS_SECONDS (default 20).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
jobs=${JOBS:-$(nproc)}
stages=${STAGES:-release asan tsan fuzz}
started=$(date +%s)

"$here/scripts/setup.sh"
setup_done=$(date +%s)

# ccache: paths relative to the checkout, and the sanitizer builds' debug information not tied to
# the build folder, so that another clone of the repository reuses what this machine compiled.
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=1

# A virtual display for the editor tests, deep enough for true colour. Tests that need no display
# run under it too, which costs nothing. The server keeps its state when its last client leaves
# (-noreset): test programs come and go on it in parallel, and one starting while it resets would
# meet a server that lost the atoms set up for it.
with_display() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"
    fi
}

# Each stage's build and test times, printed as they end and again in a table at the end, so every
# log shows where the time went.
summary=()
build_seconds=0
test_seconds=0

timed_build() {
    local t0; t0=$(date +%s)
    "$@"
    build_seconds=$(( build_seconds + $(date +%s) - t0 ))
}

timed_tests() {
    local t0; t0=$(date +%s)
    "$@"
    test_seconds=$(( test_seconds + $(date +%s) - t0 ))
}

# The framework's helper tool (juceaide) is the same program for every build folder: JUCE configures
# and builds it into <build folder>/JUCE/tools while it configures the folder, compiled with the
# system's default compiler and none of the folder's settings. Every folder's tools folder is the
# one shared folder, so it is built once per run and found up to date by the other folders.
share_framework_tool() {
    local dir=$1
    mkdir -p "$here/build-juceaide" "$dir/JUCE"
    if [ ! -e "$dir/JUCE/tools" ]; then
        ln -s "$here/build-juceaide" "$dir/JUCE/tools"
    fi
}

# One libFuzzer target for FUZZ_SECONDS, from a copy of its seed corpus.
fuzz() {
    local target=$1 corpus
    corpus=$(mktemp -d)
    cp "tests/fuzz/corpus/$target"/* "$corpus"/
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
        "build-fuzz/tests/fuzz/brovanta_fuzz_$target" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/crash-$target-" "$corpus" "tests/fuzz/corpus/$target" 2>&1 | tail -n 25
    rm -rf "$corpus"
}

configure() {
    local dir=$1; shift
    share_framework_tool "$dir"
    cmake -S . -B "$dir" -G Ninja -DBROVANTA_VENDOR_HOST=127.0.0.1:47613 -DBROVANTA_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
}

for stage in $stages; do
    build_seconds=0
    test_seconds=0
    case "$stage" in
    release)
        echo "== release build"
        # The flags the packages are built with (scripts/package.sh), so the tests run what ships.
        source "$here/scripts/release-flags.sh"
        timed_build configure build -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_C_FLAGS="$brovanta_release_flags" -DCMAKE_CXX_FLAGS="$brovanta_release_flags"
        timed_build cmake --build build -j "$jobs"
        echo "== release tests"
        timed_tests with_display ctest --test-dir build --output-on-failure -j "$jobs"
        echo "== release packaging"
        timed_tests with_display "$here/scripts/check-package.sh" build
        ;;
    asan)
        # The display-scale tests are left to the release stage: their picture analysis (every pixel
        # of windows up to 1050 x 1716, at five scales) runs past a test's 600 s under the sanitizers.
        echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
        timed_build configure build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBROVANTA_SANITIZE=address,undefined -DBROVANTA_BUILD_TOOLS=OFF
        timed_build cmake --build build-asan -j "$jobs"
        echo "== sanitized tests"
        ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1" \
        LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp:print_suppressions=0" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
            timed_tests with_display ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 -E '^EditorScale\.'
        ;;
    tsan)
        echo "== ThreadSanitizer build"
        timed_build configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBROVANTA_SANITIZE=thread -DBROVANTA_BUILD_TOOLS=OFF
        timed_build cmake --build build-tsan -j "$jobs" --target brovanta_tests
        echo "== concurrency stress under ThreadSanitizer"
        BROVANTA_STRESS_SECONDS=${STRESS_SECONDS:-20} \
        TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tests/sanitizers/tsan.supp" \
            timed_tests with_display build-tsan/tests/brovanta_tests --gtest_filter='ConcurrencyStress.*'
        ;;
    fuzz)
        echo "== fuzz build (clang, libFuzzer)"
        # Warnings are held to GCC's verdict in the stages above; clang's own set is not an error here.
        timed_build configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
            -DBROVANTA_FUZZ=ON -DBROVANTA_BUILD_TOOLS=OFF -DBROVANTA_BUILD_TESTS=OFF -DBROVANTA_WARNINGS_AS_ERRORS=OFF
        timed_build cmake --build build-fuzz -j "$jobs" --target brovanta_fuzz_state brovanta_fuzz_process
        for target in state process; do
            echo "== fuzzing $target for ${FUZZ_SECONDS:-60} s"
            timed_tests fuzz "$target"
        done
        ;;
    *)
        echo "test: unknown stage '$stage'" >&2
        exit 2
        ;;
    esac
    echo "== $stage: build ${build_seconds} s, tests ${test_seconds} s"
    summary+=("$(printf '%-8s %7s s %7s s' "$stage" "$build_seconds" "$test_seconds")")
done

echo "== times per stage (set-up $(( setup_done - started )) s)"
echo "   stage      build     tests"
for line in "${summary[@]}"; do
    echo "   $line"
done
echo "== all tests passed in $(( $(date +%s) - started )) s"
