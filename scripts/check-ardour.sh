#!/usr/bin/env bash
# Brovanta in Debian's Ardour, against a package unpacked into a scratch root (as
# scripts/check-package.sh unpacks it): tests/ardour/ drives ardour7-lua, LV2 and VST3, each in a
# scratch home and a mount namespace whose /usr shows the package installed (so it wants root, or
# user namespaces). It prints what Ardour found: the plug-in, the presets it lists and what loading
# each sets, the export against brovanta-render, the reopened session.
#
#   scripts/check-ardour.sh ROOT [BUILD_DIR]      ROOT: the unpacked package; default build/
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ $# -lt 1 ] || [ ! -d "$1/usr" ]; then
    echo "usage: scripts/check-ardour.sh ROOT [BUILD_DIR]   (ROOT: a .deb unpacked with dpkg-deb -x)" >&2
    exit 2
fi
root=$(cd "$1" && pwd)
build=$(cd "${2:-$here/build}" && pwd)
test=$build/tests/ardour/brovanta_ardour_tests
[ -x "$test" ] || { echo "check-ardour: $test is not built (cmake --build $build --target brovanta_ardour_tests)" >&2; exit 1; }
command -v ardour7-lua >/dev/null || { echo "check-ardour: ardour7-lua is missing; scripts/setup.sh installs Debian's ardour" >&2; exit 1; }

BROVANTA_TEST_PACKAGE_ROOT=$root "$test" --gtest_brief=0
