# Sourced by scripts/package.sh and by the release stage of scripts/test.sh, so that the tests run
# what ships: the compiler flags a release is built with besides CMake's Release settings and the
# hardening the build adds by itself (cmake/BrovantaHardening.cmake). Debug information, shipped
# apart in the -dbgsym package, with the checkout's path ($here) mapped out of the binaries.
# shellcheck shell=bash
brovanta_release_flags="-g -ffile-prefix-map=$here=."
