#!/usr/bin/env bash
# The release stage's packaging check, on the build it has just tested (no second build):
#
#  1. packages the build through packaging/assemble.sh, as scripts/package.sh does;
#  2. lintian on the .deb: no error, no warning, no hardening tag (info tags shown);
#  3. its contents: the files listed below and nothing else, stripped binaries whose debug symbols
#     are in the -dbgsym package, no build folder's path in any file; the binaries hardened as
#     Debian's own and exporting only their entry points (tests/packaging/binary-checks.sh);
#  4. installs the .deb into a scratch root (dpkg-deb -x; never into this machine's /usr) and runs
#     the bundle tests (factory, parameters, audio, editor, factory presets, lv2_validate on the LV2
#     metadata) against the installed bundles and presets;
#  5. the installed brovanta-render renders, through the installed VST3 and LV2 bundles, exactly
#     what the build's renderer renders through the build's bundles, takes the installed bundle by
#     default, and every option of its --help is in its manual page;
#  6. the installed bundles in Debian's Ardour (scripts/check-ardour.sh);
#  7. the tarball's install.sh (tests/packaging/install-script-tests.sh).
#
#   scripts/check-package.sh [BUILD_DIR]      default build/; opens windows, so it wants a display
#                                             (it starts Xvfb itself when there is none)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$@"
fi

fail() {
    echo "check-package: $*" >&2
    exit 1
}
step() {
    echo "== packaging: $*"
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$here/packaging/assemble.sh" "$build" "$scratch/dist"
deb=$(find "$scratch/dist" -name 'brovanta_*.deb')
dbgsym=$(find "$scratch/dist" -name 'brovanta-dbgsym_*.deb')
tarball=$(find "$scratch/dist" -name 'Brovanta-*.tar.gz')
version=$(dpkg-deb -f "$deb" Version)
version=${version%-*}

step "lintian"
lintian --fail-on error,warning --display-info --info "$deb" | tee "$scratch/lintian.txt" ||
    fail "lintian finds errors or warnings in ${deb##*/}"
! grep -E '^[EWI]: .*hardening-' "$scratch/lintian.txt" || fail "lintian finds the binaries not hardened"
echo "lintian: no errors, no warnings, no hardening tag; overridden, with the reason:"
sed 's/^/  /' "$here/packaging/debian/brovanta.lintian-overrides"

step "contents"
root=$scratch/root
dpkg-deb -x "$deb" "$root"
expected="./usr/bin/brovanta-render
./usr/lib/lv2/Brovanta.lv2/dsp.ttl
./usr/lib/lv2/Brovanta.lv2/libBrovanta.so
./usr/lib/lv2/Brovanta.lv2/manifest.ttl
./usr/lib/lv2/Brovanta.lv2/presets.ttl
./usr/lib/lv2/Brovanta.lv2/ui.ttl
./usr/lib/vst3/Brovanta.vst3/Contents/Resources/moduleinfo.json
./usr/lib/vst3/Brovanta.vst3/Contents/x86_64-linux/Brovanta.so
./usr/share/doc/brovanta/changelog.Debian.gz
./usr/share/doc/brovanta/copyright
./usr/share/lintian/overrides/brovanta
./usr/share/man/man1/brovanta-render.1.gz
./usr/share/vst3/presets/VARKO-AUDIO/Brovanta/Default.vstpreset
./usr/share/vst3/presets/VARKO-AUDIO/Brovanta/Guitar Double.vstpreset
./usr/share/vst3/presets/VARKO-AUDIO/Brovanta/Maximum.vstpreset
./usr/share/vst3/presets/VARKO-AUDIO/Brovanta/Mix Bus.vstpreset
./usr/share/vst3/presets/VARKO-AUDIO/Brovanta/Mono Spread.vstpreset
./usr/share/vst3/presets/VARKO-AUDIO/Brovanta/Subtle Widen.vstpreset
./usr/share/vst3/presets/VARKO-AUDIO/Brovanta/Vocal Air.vstpreset
./usr/share/vst3/presets/VARKO-AUDIO/Brovanta/Wide Pads.vstpreset"
installed=$(cd "$root" && find . -type f | sort)
if [ "$installed" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$installed") >&2 || true
    fail "the package installs other files than expected (- expected, + installed)"
fi
dpkg-deb -c "$deb" | awk '{ printf "%s %s", $1, $2; for (i = 6; i <= NF; i++) printf " %s", $i; print "" }'

debug_root=$scratch/debug
dpkg-deb -x "$dbgsym" "$debug_root"
while IFS= read -r binary; do
    readelf -S "$root/$binary" | grep -q ' \.symtab ' && fail "$binary is not stripped"
    id=$(readelf -n "$root/$binary" | awk '/Build ID:/ { print $3 }')
    [ -f "$debug_root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] || fail "no debug symbols for $binary (build ID $id)"
done < <(cd "$root" && find . -type f \( -name '*.so' -o -path './usr/bin/*' \))
if grep -rlF "$here" "$root" "$debug_root"; then
    fail "the files above hold the path of the checkout"
fi
printf 'Depends: %s\n' "$(dpkg-deb -f "$deb" Depends)"

step "hardening and exports of the installed binaries"
"$here/tests/packaging/binary-checks.sh" "$root"

step "the installed bundles through the bundle tests"
vst3=$root/usr/lib/vst3/Brovanta.vst3
lv2=$root/usr/lib/lv2/Brovanta.lv2
render=$root/usr/bin/brovanta-render
installed_bundles=(env "BROVANTA_TEST_VST3_BUNDLE=$vst3" "BROVANTA_TEST_LV2_BUNDLE=$lv2" "BROVANTA_TEST_RENDER_TOOL=$render"
    "BROVANTA_TEST_VST3_PRESETS=$root/usr/share/vst3/presets/VARKO-AUDIO/Brovanta")
# The tests do reach the bundle they are pointed at: a missing one fails them.
if env BROVANTA_TEST_VST3_BUNDLE="$scratch/none.vst3" "$build/tests/brovanta_factory_tests" --gtest_filter='Vst3Factory.ExportsEntryPointsAndFactoryInfo' >/dev/null 2>&1; then
    fail "the bundle tests ignore BROVANTA_TEST_VST3_BUNDLE; they would not test the installed bundle"
fi
"${installed_bundles[@]}" "$build/tests/brovanta_factory_tests" --gtest_brief=1 --gtest_filter='Vst3Factory.*'
"${installed_bundles[@]}" "$build/tests/brovanta_host_tests" --gtest_brief=1 \
    --gtest_filter='HostedPlugin.DescriptionAsAScannerSeesIt:HostedPlugin.ParametersAsTheHostListsThem:HostedPlugin.AudioMatchesTheReferenceEngineToTheBit:HostedPlugin.EditorOpensAtItsFixedSize:FactoryPresets.*:Lv2Metadata.*'
"${installed_bundles[@]}" "$build/tests/tools/brovanta_render_tests" --gtest_brief=1 \
    --gtest_filter='RenderTest.Lv2BuildRendersLikeTheVst3Build:RenderTest.PrintsItsVersion'

step "the installed renderer and bundles render what the build's do, to the bit"
built_render=$build/tools/brovanta-render
artefacts=$build/Brovanta_artefacts/Release
"$built_render" --make-demo "$scratch/demo.wav" --seconds 3 --quiet
for format in vst3 lv2; do
    if [ "$format" = vst3 ]; then
        built_bundle=$artefacts/VST3/Brovanta.vst3 installed_bundle=$vst3
    else
        built_bundle=$artefacts/LV2/Brovanta.lv2 installed_bundle=$lv2
    fi
    for settings in "--width 0.8 --color 0 --duo off" "--width 0.5 --color 2 --duo on"; do
        # shellcheck disable=SC2086 # the settings are words
        "$built_render" --quiet $settings --plugin "$built_bundle" "$scratch/demo.wav" "$scratch/built.wav"
        # shellcheck disable=SC2086
        "$render" --quiet $settings --plugin "$installed_bundle" "$scratch/demo.wav" "$scratch/installed.wav"
        cmp "$scratch/built.wav" "$scratch/installed.wav" || fail "$format, $settings: the installed renderer and bundle render differently"
        echo "$format, $settings: identical ($(sha256sum <"$scratch/installed.wav" | cut -c 1-16))"
    done
    "$render" --quiet --plugin "$installed_bundle" --screenshot "$scratch/editor.png"
    size=$(python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$scratch/editor.png")
    [ "$size" = 350x572 ] || fail "$format: the installed bundle's editor came out $size, not 350x572"
    echo "$format: the editor opens (350x572)"
done

report=$(env HOME="$scratch/empty-home" "$render" "$scratch/demo.wav" "$scratch/default.wav" 2>&1) ||
    fail "the installed renderer, without --plugin, did not render: $report"
grep -qxF "  plug-in $vst3" <<<"$report" || fail "the installed renderer does not take the installed bundle by default:
$report"
echo "without --plugin the installed renderer takes $vst3"
[ "$("$render" --version)" = "brovanta-render $version" ] || fail "brovanta-render --version says '$("$render" --version)'"

manual=$(MANWIDTH=200 man -l "$root/usr/share/man/man1/brovanta-render.1.gz" 2>/dev/null | col -b)
for option in $("$render" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "$option" <<<"$manual" || fail "brovanta-render --help names $option, its manual page does not"
done
echo "the manual page describes every option of --help"

step "the installed bundles in Debian's Ardour"
"$here/scripts/check-ardour.sh" "$root" "$build"

step "the tarball's install.sh"
"$here/tests/packaging/install-script-tests.sh" "$tarball"

step "packaged, checked: $(basename "$deb"), $(basename "$dbgsym"), $(basename "$tarball")"
