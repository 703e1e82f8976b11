#!/usr/bin/env bash
# Prepares a fresh Debian machine to build and test Brovanta:
#  1. installs the build and test packages (skipped when they are all present);
#  2. fetches JUCE 8 as Debian's source package into third_party/ (skipped when
#     it is already unpacked there);
#  3. applies our own fixes to it, scripts/juce-patches/*.patch, in order (skipped when
#     exactly these are applied already; a tree carrying an older set is fetched anew).
# Safe to run again. Works as root or through sudo.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
juce_suite=trixie
juce_version=8.0.6+ds-2
juce_parent="$here/third_party"
apt_dir="$here/third_party/.apt"
patch_dir="$here/scripts/juce-patches"

packages=(
    cmake ninja-build g++ pkg-config dpkg-dev patch googletest libgtest-dev xvfb xauth ccache
    libxtst-dev libasound2-dev libcurl4-gnutls-dev libfreetype-dev libfontconfig-dev libx11-dev libxcomposite-dev
    libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libjpeg-dev libpng-dev zlib1g-dev
    libflac-dev libvorbis-dev libogg-dev
    librsvg2-bin python3-pil lilv-utils lv2-dev sordi python3 openssl clang libclang-rt-14-dev
    libebur128-dev libfftw3-dev fonts-ipafont-gothic
)
# Packaging (scripts/package.sh, and the release stage's check of the package): lintian; the rest
# (dpkg-dev, binutils, xz, gzip, tar) comes with the packages above or with Debian itself.
packages+=(lintian)
# Hardening of the shipped binaries (the release stage checks them): hardening-check.
packages+=(devscripts)
# A real DAW in the release stage: Ardour, driven headless through ardour7-lua (no recommends, as
# for everything here).
packages+=(ardour)

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "setup: all packages present"
fi

# Our fixes to the framework, applied in order; the tree records which were applied.
patches_wanted() {
    (cd "$patch_dir" && sha256sum -- *.patch)
}

apply_patches() {
    local tree=$1 patch_file
    for patch_file in "$patch_dir"/*.patch; do
        if ! patch -d "$tree" -p1 -N -f -s --dry-run <"$patch_file" >/dev/null; then
            echo "setup: $(basename "$patch_file") no longer applies to $tree; the patch must be brought up to date" >&2
            echo "setup: (if the tree was changed by hand, delete it and run scripts/setup.sh again)" >&2
            exit 1
        fi
        patch -d "$tree" -p1 -N -f -s <"$patch_file"
        echo "setup: applied $(basename "$patch_file")"
    done
    patches_wanted >"$tree/.brovanta-patches"
}

# Debian's JUCE source tree, unpacked with its patches (system jpeg/png/zlib/flac/vorbis).
if compgen -G "$juce_parent/juce-8.*/modules/juce_core" >/dev/null; then
    tree=$(ls -d "$juce_parent"/juce-8.* | sort -V | tail -n 1)
    if [ -f "$tree/.brovanta-patches" ] && [ "$(cat "$tree/.brovanta-patches")" = "$(patches_wanted)" ]; then
        echo "setup: JUCE source already in $tree, with our patches"
        exit 0
    elif [ -f "$tree/.brovanta-patches" ]; then
        echo "setup: $tree carries another set of our patches; fetching it anew"
        rm -rf "$tree"
    else
        apply_patches "$tree"
        exit 0
    fi
fi

# The archive's address comes from this machine's own apt sources, so nothing here names a host.
mirror=""
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    mirror=$(awk '/^URIs:/ && !/security/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$mirror" ]; then
    mirror=$(grep -hE '^\s*deb(-src)?\s' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
             | grep -v security | sed -E 's/\[[^]]*\]//' | awk '{ print $2; exit }')
fi
if [ -z "$mirror" ]; then
    echo "setup: cannot find a Debian mirror in this machine's apt sources" >&2
    exit 1
fi
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

rm -rf "$apt_dir"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/work"
cat >"$apt_dir/sources.list.d/juce.sources" <<SRC
Types: deb-src
URIs: $mirror
Suites: $juce_suite
Components: main
Signed-By: $keyring
SRC

apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "APT::Sandbox::User=root")
apt-get "${apt_opts[@]}" update -qq

available=$(apt-cache "${apt_opts[@]}" showsrc juce 2>/dev/null | awk '/^Version:/ { print $2 }')
if printf '%s\n' $available | grep -qxF "$juce_version"; then
    wanted="$juce_version"
else
    wanted=$(printf '%s\n' $available | grep -E '^8\.' | sort -V | tail -n 1 || true)
    if [ -z "$wanted" ]; then
        echo "setup: Debian $juce_suite has no JUCE 8 source package (found: ${available:-none}); cannot continue" >&2
        exit 1
    fi
    echo "setup: WARNING: JUCE $juce_version has left the archive; using $wanted instead" >&2
fi

(cd "$apt_dir/work" && apt-get "${apt_opts[@]}" source -qq "juce=$wanted")
tree=$(ls -d "$apt_dir"/work/juce-*/ | head -n 1)
mv "$tree" "$juce_parent/juce-${wanted%%+*}"
rm -rf "$apt_dir"
echo "setup: JUCE $wanted unpacked in $juce_parent/juce-${wanted%%+*}"
apply_patches "$juce_parent/juce-${wanted%%+*}"
