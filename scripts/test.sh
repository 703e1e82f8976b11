#!/usr/bin/env bash
# Builds Brovanta and runs the whole test suite. What CI runs (.ci/run).
#   scripts/test.sh            set-up (if needed), build, all tests
# Environment: BUILD_DIR (default build), JOBS (default: number of cores).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
started=$(date +%s)

"$here/scripts/setup.sh"

export CCACHE_BASEDIR="$here"

# A virtual display for the editor tests, deep enough for true colour.
run_with_display() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    fi
}

echo "== build ($build_dir)"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" -j "$jobs"

echo "== tests"
run_with_display ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"

echo "== all tests passed in $(( $(date +%s) - started )) s"
