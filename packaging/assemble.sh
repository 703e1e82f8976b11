#!/usr/bin/env bash
# Turns a Release build of Brovanta into what a user downloads, written into OUT_DIR:
#
#   brovanta_<version>-1_<arch>.deb          the VST3 plug-in in /usr/lib/vst3 with its factory
#                                            presets in /usr/share/vst3/presets/VARKO-AUDIO/Brovanta,
#                                            the LV2 plug-in (presets inside) in /usr/lib/lv2,
#                                            brovanta-render in /usr/bin with its manual
#   brovanta-dbgsym_<version>-1_<arch>.deb   their debug symbols, by build ID in /usr/lib/debug
#   Brovanta-<version>-linux-<cpu>.tar.gz    both bundles, the VST3 presets, brovanta-render, its
#                                            manual, README, LICENSE, COPYRIGHT and install.sh
#
#   packaging/assemble.sh BUILD_DIR OUT_DIR
#
# The version comes from the build's CMake cache. The binaries are stripped (their
# debug information goes into the dbgsym package); Depends is what dpkg-shlibdeps finds; every file
# in the packages carries the time SOURCE_DATE_EPOCH (default: the last commit's), with sorted
# members and root as owner, so that the same build gives the same bytes. scripts/package.sh and the
# test script's packaging check both package through this script.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/.." && pwd)

if [ $# -ne 2 ]; then
    echo "usage: packaging/assemble.sh BUILD_DIR OUT_DIR" >&2
    exit 2
fi
build=$(cd "$1" 2>/dev/null && pwd) || { echo "assemble: no build folder $1" >&2; exit 1; }
mkdir -p "$2"
out=$(cd "$2" && pwd)

fail() {
    echo "assemble: $*" >&2
    exit 1
}

cache_value() {
    sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}

[ -f "$build/CMakeCache.txt" ] || fail "$build is not a CMake build folder"
version=$(cache_value CMAKE_PROJECT_VERSION)
config=$(cache_value CMAKE_BUILD_TYPE)
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
[ "$config" = Release ] || fail "$build is a '$config' build; packages are made from Release builds"

artefacts=$build/Brovanta_artefacts/$config
vst3=$artefacts/VST3/Brovanta.vst3
lv2=$artefacts/LV2/Brovanta.lv2
vst3_presets=$artefacts/vst3-presets
render=$build/tools/brovanta-render
for built in "$vst3" "$lv2" "$vst3_presets" "$lv2/presets.ttl" "$render"; do
    [ -e "$built" ] || fail "$built is missing; build the targets Brovanta_VST3 Brovanta_LV2 brovanta-render first"
done

export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct)}
export LC_ALL=C TZ=UTC
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
cpu=$(dpkg-architecture -qDEB_HOST_GNU_CPU)
deb_version=$version-1
maintainer=$(sed -n 's/^Maintainer: //p' "$here/debian/control")
tarball_name=Brovanta-$version-linux-$cpu

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A Debian-style tree: debian/control and debian/changelog, and each package's files under
# debian/<package>/.
mkdir -p "$work/debian"
cp "$here/debian/control" "$work/debian/control"
cat >"$work/debian/changelog" <<EOF
brovanta ($deb_version) unstable; urgency=medium

  * Brovanta $version.

 -- $maintainer  $(date -u -R -d "@$SOURCE_DATE_EPOCH")
EOF
root=$work/debian/brovanta
dbgsym=$work/debian/brovanta-dbgsym

echo "== packaging Brovanta $version from $build"

# --- the installed tree --------------------------------------------------------------------------

presets=usr/share/vst3/presets/VARKO-AUDIO/Brovanta
mkdir -p "$root/usr/lib/vst3" "$root/usr/lib/lv2" "$root/usr/bin" "$root/usr/share/man/man1" "$root/usr/share/doc/brovanta" \
    "$root/usr/share/lintian/overrides" "$root/$presets"
cp -R "$vst3" "$root/usr/lib/vst3/"
cp "$vst3_presets"/*.vstpreset "$root/$presets/"
cp -R "$lv2" "$root/usr/lib/lv2/"
cp "$render" "$root/usr/bin/"
sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)/g" \
    "$here/brovanta-render.1" | gzip -9n >"$root/usr/share/man/man1/brovanta-render.1.gz"
cp "$here/copyright" "$root/usr/share/doc/brovanta/copyright"
gzip -9nc "$work/debian/changelog" >"$root/usr/share/doc/brovanta/changelog.Debian.gz"
cp "$here/debian/brovanta.lintian-overrides" "$root/usr/share/lintian/overrides/brovanta"

# --- debug symbols out, binaries stripped --------------------------------------------------------
# As Debian's own packages do: the debug information goes into a file named by the binary's build
# ID, the binary keeps a link to it and loses its symbols and the compiler's notes.
build_ids=()
while IFS= read -r -d '' binary; do
    [ "$(od -An -N4 -tx1 "$binary" | tr -d ' \n')" = 7f454c46 ] || continue
    id=$(readelf -n "$binary" | awk '/Build ID:/ { print $3 }')
    [ -n "$id" ] || fail "$binary has no build ID"
    debug=$dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    mkdir -p "${debug%/*}"
    objcopy --only-keep-debug --compress-debug-sections "$binary" "$debug"
    case "$binary" in
    *.so) strip --remove-section=.comment --remove-section=.note --strip-unneeded "$binary" ;;
    *) strip --remove-section=.comment --remove-section=.note "$binary" ;;
    esac
    objcopy --add-gnu-debuglink="$debug" "$binary"
    build_ids+=("$id")
done < <(find "$root" -type f -print0 | sort -z)
[ "${#build_ids[@]}" -eq 3 ] || fail "expected three binaries (two plug-ins and the renderer), found ${#build_ids[@]}"
mkdir -p "$dbgsym/usr/share/doc"
ln -s brovanta "$dbgsym/usr/share/doc/brovanta-dbgsym"

# Plain permissions: folders and programs 0755, everything else (the plug-ins' libraries too) 0644.
for tree in "$root" "$dbgsym"; do
    find "$tree" -type d -exec chmod 0755 {} +
    find "$tree" -type f -exec chmod 0644 {} +
done
chmod 0755 "$root/usr/bin/brovanta-render"

# --- the Debian packages -------------------------------------------------------------------------

mkdir -p "$root/DEBIAN" "$dbgsym/DEBIAN"
(
    cd "$work"
    dpkg-shlibdeps -Tdebian/brovanta.substvars \
        debian/brovanta/usr/bin/brovanta-render \
        debian/brovanta/usr/lib/vst3/Brovanta.vst3/Contents/*/Brovanta.so \
        debian/brovanta/usr/lib/lv2/Brovanta.lv2/libBrovanta.so
    dpkg-gencontrol -pbrovanta -Pdebian/brovanta -Tdebian/brovanta.substvars
    dpkg-gencontrol -pbrovanta -Pdebian/brovanta-dbgsym -Tdebian/brovanta.substvars \
        -DPackage=brovanta-dbgsym "-DDepends=brovanta (= \${binary:Version})" -URecommends -USuggests -UHomepage \
        -DSection=debug -DPriority=optional -DAuto-Built-Package=debug-symbols \
        "-DDescription=debug symbols for brovanta" "-DBuild-Ids=$(printf '%s\n' "${build_ids[@]}" | sort | xargs)"
)

for tree in "$root" "$dbgsym"; do
    (cd "$tree" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
    chmod 0644 "$tree/DEBIAN/control" "$tree/DEBIAN/md5sums"
    find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    dpkg-deb --root-owner-group --threads-max=1 -Zxz --build "$tree" "$work" >/dev/null
done
deb=$out/brovanta_${deb_version}_$arch.deb
dbgsym_deb=$out/brovanta-dbgsym_${deb_version}_$arch.deb
mv "$work/${deb##*/}" "$work/${dbgsym_deb##*/}" "$out/"

# --- the tarball ---------------------------------------------------------------------------------

tree=$work/$tarball_name
mkdir -p "$tree/licenses"
cp -R "$root/usr/lib/vst3/Brovanta.vst3" "$root/usr/lib/lv2/Brovanta.lv2" "$root/usr/bin/brovanta-render" "$tree/"
cp -R "$root/$presets" "$tree/vst3-presets"
gzip -dc "$root/usr/share/man/man1/brovanta-render.1.gz" >"$tree/brovanta-render.1"
cp "$here/tarball/install.sh" "$tree/"
sed -e "s/@VERSION@/$version/g" -e "s/@CPU@/$cpu/g" "$here/tarball/README" >"$tree/README"
cp "$source_dir/LICENSE" "$tree/LICENSE"
cp "$here/copyright" "$tree/COPYRIGHT"
# The licences that COPYRIGHT finds in /usr/share/common-licenses on Debian, for every other system.
cp /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/Apache-2.0 "$tree/licenses/"
find "$tree" -type d -exec chmod 0755 {} +
find "$tree" -type f -exec chmod 0644 {} +
chmod 0755 "$tree/brovanta-render" "$tree/install.sh"
tarball=$out/$tarball_name.tar.gz
tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
    -C "$work" -cf - "$tarball_name" | gzip -9n >"$work/${tarball##*/}"
mv "$work/${tarball##*/}" "$tarball"

printf 'Depends: %s\n' "$(dpkg-deb -f "$deb" Depends)"
for file in "$deb" "$dbgsym_deb" "$tarball"; do
    printf '%8s KiB  %s\n' "$(( ($(stat -c %s "$file") + 1023) / 1024 ))" "$file"
done
