#!/usr/bin/env bash
# Builds the release packages of Brovanta from a clean Release build of this checkout:
#
#   scripts/package.sh                        writes into dist/:
#                                               brovanta_<version>-1_amd64.deb (and its -dbgsym)
#                                               Brovanta-<version>-linux-x86_64.tar.gz
#   scripts/package.sh --out-dir DIR          writes into DIR instead
#   scripts/package.sh --check-reproducible   builds the packages of the last commit twice, in two
#                                             clones in two different folders, without the compiler
#                                             cache, and compares them byte for byte (slow: two
#                                             whole builds)
#
# The build lives in build-package/ and is made afresh each time. It carries debug information
# (packaged apart, in the -dbgsym package) with the checkout's path mapped out of the binaries, and
# the last commit's time as SOURCE_DATE_EPOCH, so that it does not matter where or when it is built.
# Environment: BROVANTA_VENDOR_HOST (default brovanta.example, as in any build), JOBS (default: the
# number of cores).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$here/dist
check_reproducible=no

while [ $# -gt 0 ]; do
    case "$1" in
    --out-dir)
        [ $# -ge 2 ] || { echo "package: --out-dir needs a folder" >&2; exit 2; }
        out=$2
        shift 2
        ;;
    --check-reproducible) check_reproducible=yes; shift ;;
    -h | --help) sed -n '2,17s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "package: unknown option '$1' (see --help)" >&2; exit 2 ;;
    esac
done

if [ "$check_reproducible" = yes ]; then
    commit=$(git -C "$here" rev-parse HEAD)
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    # Two folders whose paths differ in name and length.
    clones=("$scratch/a" "$scratch/second/brovanta-checkout")
    for i in 0 1; do
        clone=${clones[$i]}
        echo "== reproducibility: build $((i + 1)) of 2 in $clone"
        git clone --quiet --no-local "$here" "$clone"
        git -C "$clone" checkout --quiet --detach "$commit"
        # The framework's source, unpacked by set-up, is not in the repository.
        mkdir -p "$clone/third_party"
        cp -al "$here"/third_party/juce-8.* "$clone/third_party/"
        CCACHE_DISABLE=1 "$clone/scripts/package.sh" --out-dir "$scratch/dist-$((i + 1))"
    done

    echo "== reproducibility of commit $commit"
    same=yes
    for first in "$scratch"/dist-1/*; do
        name=${first##*/}
        second=$scratch/dist-2/$name
        printf '%s  %s (%s)\n' "$(sha256sum <"$first" | cut -d ' ' -f 1)" "$name" "${clones[0]}"
        printf '%s  %s (%s)\n' "$(sha256sum <"$second" | cut -d ' ' -f 1)" "$name" "${clones[1]}"
        if cmp -s "$first" "$second"; then
            echo "   identical"
        else
            echo "   DIFFERENT (diffoscope shows where)"
            same=no
        fi
    done
    [ "$(ls "$scratch/dist-1")" = "$(ls "$scratch/dist-2")" ] || same=no
    if [ "$same" = yes ]; then
        echo "== reproducible: both builds gave the same bytes"
        exit 0
    fi
    echo "package: the two builds differ" >&2
    exit 1
fi

"$here/scripts/setup.sh"

if [ -n "$(git -C "$here" status --porcelain --untracked-files=no)" ]; then
    echo "package: note: the checkout has uncommitted changes; they are packaged, dated as the last commit" >&2
fi

export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct)
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
build=$here/build-package
source "$here/scripts/release-flags.sh"
flags=$brovanta_release_flags

echo "== clean Release build in $build"
rm -rf "$build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBROVANTA_BUILD_TESTS=OFF \
    -DBROVANTA_VENDOR_HOST="${BROVANTA_VENDOR_HOST:-brovanta.example}" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target Brovanta_VST3 Brovanta_LV2 brovanta-render

"$here/packaging/assemble.sh" "$build" "$out"
