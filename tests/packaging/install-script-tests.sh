#!/usr/bin/env bash
# install.sh of the release tarball, run as a user runs it, in scratch homes (and, for --system, a
# scratch root through DESTDIR): it installs where hosts look, the installed renderer takes the
# installed bundle, the VST3 presets land where hosts look for them, and --uninstall leaves the
# home exactly as it was, other plug-ins, the user's own presets and the folders it did not make
# included. It refuses to replace what it did not install or to install
# through a symbolic link that leads nowhere, removes nothing a tampered list names, leaves a file
# changed after installation in place, and a failure half-way leaves nothing behind.
#
#   tests/packaging/install-script-tests.sh TARBALL
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 TARBALL" >&2; exit 2; }
tarball=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tar -xzf "$tarball" -C "$scratch"
unpacked=$(find "$scratch" -mindepth 1 -maxdepth 1 -type d)
installer=$unpacked/install.sh
cases=0

fail() {
    echo "install.sh test: $*" >&2
    exit 1
}

# Everything under a folder: each entry's type, mode, size and link target, and each file's
# contents. The same snapshot before and after means nothing was touched.
snapshot() {
    (cd "$1" && find . -printf '%p %y %m %s %l\n' | LC_ALL=C sort && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum)
}

# A new, empty home folder.
new_home() {
    local home
    home=$(mktemp -d "$scratch/home.XXXXXX")
    echo "$home"
}

# A home someone lives in: other plug-ins, programs and manual pages beside where Brovanta goes,
# and ~/.vst3 a symbolic link to where that user keeps VST3 plug-ins.
lived_in_home() {
    local home
    home=$(new_home)
    mkdir -p "$home/plugins/vst3/Other.vst3/Contents/x86_64-linux" "$home/.lv2/other.lv2" "$home/.local/bin" "$home/.local/share/man/man1"
    echo "other plug-in" >"$home/plugins/vst3/Other.vst3/Contents/x86_64-linux/Other.so"
    ln -s plugins/vst3 "$home/.vst3"
    echo "<urn:other> a <http://lv2plug.in/ns/lv2core#Plugin> ." >"$home/.lv2/other.lv2/manifest.ttl"
    printf '#!/bin/sh\necho other\n' >"$home/.local/bin/other-tool"
    chmod 0755 "$home/.local/bin/other-tool"
    echo ".TH OTHER 1" >"$home/.local/share/man/man1/other.1"
    echo "notes" >"$home/notes.txt"
    # a preset the user saved in a host, in the folder where the factory presets go
    mkdir -p "$home/plugins/vst3/presets/VARKO-AUDIO/Brovanta"
    echo "my preset" >"$home/plugins/vst3/presets/VARKO-AUDIO/Brovanta/My Mix.vstpreset"
    echo "$home"
}

run_installer() { # home, then install.sh's arguments; prints what it printed
    local home=$1
    shift
    env HOME="$home" PATH="/usr/bin:/bin" "$installer" "$@" 2>&1
}

# Checks that the home holds what the tarball installs, the same to the byte.
installed_in() { # home
    diff -r "$unpacked/Brovanta.vst3" "$1/.vst3/Brovanta.vst3" >/dev/null || fail "the VST3 bundle was not installed as it is in the tarball"
    diff -r "$unpacked/Brovanta.lv2" "$1/.lv2/Brovanta.lv2" >/dev/null || fail "the LV2 bundle was not installed as it is in the tarball"
    cmp -s "$unpacked/brovanta-render" "$1/.local/bin/brovanta-render" || fail "brovanta-render was not installed"
    [ -x "$1/.local/bin/brovanta-render" ] || fail "the installed brovanta-render is not executable"
    cmp -s "$unpacked/brovanta-render.1" "$1/.local/share/man/man1/brovanta-render.1" || fail "the manual page was not installed"
    local presets=$1/.vst3/presets/VARKO-AUDIO/Brovanta preset count=0
    for preset in "$unpacked"/vst3-presets/*.vstpreset; do
        cmp -s "$preset" "$presets/${preset##*/}" || fail "the preset ${preset##*/} was not installed into $presets"
        count=$((count + 1))
    done
    [ "$count" -eq 8 ] || fail "the tarball holds $count VST3 presets, not 8"
}

passed() {
    cases=$((cases + 1))
    echo "ok: $*"
}

# --- installing and removing ---------------------------------------------------------------------

"$unpacked/brovanta-render" --make-demo "$scratch/demo.wav" --seconds 2 --quiet
"$unpacked/brovanta-render" --quiet --width 0.6 --duo on --plugin "$unpacked/Brovanta.vst3" "$scratch/demo.wav" "$scratch/expected.wav"

for kind in empty lived-in; do
    if [ "$kind" = empty ]; then home=$(new_home); else home=$(lived_in_home); fi
    before=$(snapshot "$home")

    output=$(run_installer "$home") || fail "$kind home: install.sh failed: $output"
    installed_in "$home"
    [ -f "$home/.local/share/brovanta/installed-files" ] || fail "$kind home: no list of what was installed"

    # The installed renderer takes the installed bundle and renders as the tarball's does.
    report=$(env HOME="$home" "$home/.local/bin/brovanta-render" --width 0.6 --duo on "$scratch/demo.wav" "$scratch/rendered.wav")
    grep -qxF "  plug-in $home/.vst3/Brovanta.vst3" <<<"$report" || fail "$kind home: the installed renderer took another bundle:
$report"
    cmp -s "$scratch/rendered.wav" "$scratch/expected.wav" || fail "$kind home: the installed renderer renders differently"

    # Installing again replaces the earlier installation.
    output=$(run_installer "$home") || fail "$kind home: installing again failed: $output"
    installed_in "$home"

    output=$(run_installer "$home" --uninstall) || fail "$kind home: --uninstall failed: $output"
    [ "$(snapshot "$home")" = "$before" ] || fail "$kind home: after --uninstall the home is not as it was:
$(diff <(echo "$before") <(snapshot "$home"))"
    passed "$kind home: installed, rendered through the installed bundle, reinstalled, uninstalled to the state before"
done

home=$(new_home)
output=$(run_installer "$home" --uninstall) || fail "--uninstall with nothing installed failed: $output"
[ -z "$(ls -A "$home")" ] || fail "--uninstall with nothing installed left files"
passed "--uninstall with nothing installed does nothing"

# --system, under a scratch root: the same, in /usr/lib/vst3, /usr/lib/lv2 and /usr/local/bin.
root=$(mktemp -d "$scratch/root.XXXXXX")
mkdir -p "$root/usr/lib/lv2/other.lv2" "$root/usr/local/bin" "$root/var/lib"
echo "other" >"$root/usr/lib/lv2/other.lv2/manifest.ttl"
before=$(snapshot "$root")
output=$(env DESTDIR="$root" "$installer" --system 2>&1) || fail "--system: install.sh failed: $output"
for file in usr/lib/vst3/Brovanta.vst3/Contents/x86_64-linux/Brovanta.so usr/lib/lv2/Brovanta.lv2/libBrovanta.so \
    usr/local/bin/brovanta-render usr/local/share/man/man1/brovanta-render.1 var/lib/brovanta/installed-files \
    "usr/share/vst3/presets/VARKO-AUDIO/Brovanta/Mix Bus.vstpreset"; do
    [ -f "$root/$file" ] || fail "--system: /$file was not installed"
done
output=$(env DESTDIR="$root" "$installer" --system --uninstall 2>&1) || fail "--system --uninstall failed: $output"
[ "$(snapshot "$root")" = "$before" ] || fail "--system: after --uninstall the root is not as it was"
passed "--system (under DESTDIR): installed and uninstalled to the state before"

# --- refusing ------------------------------------------------------------------------------------

# Anything already where Brovanta would go stops the installation before it writes anything.
refuses() { # description, a command that prepares the home, the message expected
    local description=$1 prepare=$2 message=$3 home before output
    home=$(lived_in_home)
    (cd "$home" && eval "$prepare")
    before=$(snapshot "$home")
    if output=$(run_installer "$home"); then
        fail "$description: install.sh installed anyway"
    fi
    if [ "$(wc -l <<<"$output")" -ne 1 ] || ! grep -qF "install.sh: " <<<"$output" || ! grep -qF -- "$message" <<<"$output"; then
        fail "$description: expected one line saying '$message', got: $output"
    fi
    [ "$(snapshot "$home")" = "$before" ] || fail "$description: the home was changed"
    passed "refuses $description"
}
refuses "a Brovanta.vst3 of the user's own" 'mkdir -p plugins/vst3/Brovanta.vst3/Contents; echo mine >plugins/vst3/Brovanta.vst3/Contents/x' \
    "Brovanta.vst3 already exists and was not installed by this script"
refuses "a symbolic link where the LV2 bundle goes" 'mkdir elsewhere; ln -s ../elsewhere .lv2/Brovanta.lv2' \
    "Brovanta.lv2 already exists and was not installed by this script"
refuses "a program of the same name" 'echo mine >.local/bin/brovanta-render' \
    "brovanta-render already exists and was not installed by this script"
refuses "a preset of the user's own under a factory preset's name" 'echo mine >"plugins/vst3/presets/VARKO-AUDIO/Brovanta/Wide Pads.vstpreset"' \
    "Wide Pads.vstpreset already exists and was not installed by this script"
refuses "a ~/.vst3 that leads nowhere" 'rm .vst3; ln -s missing-folder .vst3' \
    ".vst3 is a symbolic link that leads to no folder"
refuses "a file where a folder goes" 'rm -r .local/share/man; echo mine >.local/share/man' \
    ".local/share/man is in the way: it is not a folder"

# A list that names anything install.sh does not install makes --uninstall remove nothing at all.
t=$'\t'
sum=$(printf '%064d' 0)
for line in "file${t}$sum${t}HOME/notes.txt" "file${t}$sum${t}HOME/.vst3/Brovanta.vst3/../../notes.txt" "dir${t}HOME/plugins" \
    "dir${t}HOME" "file${t}$sum${t}notes.txt" "file${t}HOME/.local/bin/brovanta-render" "rm${t}-rf${t}HOME"; do
    shown=${line//$t/ }
    home=$(lived_in_home)
    run_installer "$home" >/dev/null || fail "install.sh failed"
    printf '%s\n' "${line//HOME/$home}" >>"$home/.local/share/brovanta/installed-files"
    before=$(snapshot "$home")
    if output=$(run_installer "$home" --uninstall); then
        fail "--uninstall went ahead with a list naming '$shown'"
    fi
    grep -qF "removing nothing" <<<"$output" || fail "--uninstall with a list naming '$shown' said: $output"
    [ "$(snapshot "$home")" = "$before" ] || fail "--uninstall with a list naming '$shown' removed something"
    passed "--uninstall removes nothing when the list names '$shown'"
done

# A file changed after installation stays, with everything that holds it; the rest goes. Once the
# user has removed it, --uninstall finishes the job.
home=$(lived_in_home)
before=$(snapshot "$home")
run_installer "$home" >/dev/null || fail "install.sh failed"
echo "# my change" >>"$home/.lv2/Brovanta.lv2/manifest.ttl"
if output=$(run_installer "$home" --uninstall); then
    fail "--uninstall reported success though it left a changed file"
fi
grep -qF "left $home/.lv2/Brovanta.lv2/manifest.ttl in place: it was changed after it was installed" <<<"$output" || fail "--uninstall said: $output"
[ -f "$home/.lv2/Brovanta.lv2/manifest.ttl" ] || fail "--uninstall removed a file changed after installation"
for file in "$home/.vst3/Brovanta.vst3" "$home/.local/bin/brovanta-render" "$home/.lv2/Brovanta.lv2/libBrovanta.so"; do
    [ ! -e "$file" ] || fail "--uninstall left $file, which was not changed"
done
rm "$home/.lv2/Brovanta.lv2/manifest.ttl"
output=$(run_installer "$home" --uninstall) || fail "--uninstall after the user removed the changed file failed: $output"
[ "$(snapshot "$home")" = "$before" ] || fail "after the second --uninstall the home is not as it was"
passed "a file changed after installation is left in place, and the rest removed"

# A failure half-way (here a payload with something that is neither file nor folder) removes what
# was installed so far.
damaged=$scratch/damaged
cp -R "$unpacked" "$damaged"
mkfifo "$damaged/Brovanta.lv2/pipe"
home=$(lived_in_home)
before=$(snapshot "$home")
if output=$(env HOME="$home" "$damaged/install.sh" 2>&1); then
    fail "install.sh installed a damaged folder"
fi
grep -qF "neither a file nor a folder" <<<"$output" || fail "install.sh with a damaged folder said: $output"
[ "$(snapshot "$home")" = "$before" ] || fail "a failed installation left files behind:
$(diff <(echo "$before") <(snapshot "$home"))"
passed "a failure half-way removes what was installed so far"

echo "install.sh: $cases cases passed"
