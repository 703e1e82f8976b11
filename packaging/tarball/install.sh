#!/bin/bash
# Installs Brovanta from this folder where Linux hosts look for plug-ins, and removes exactly what it
# installed.
#
#   ./install.sh                  for you: ~/.vst3, ~/.lv2, ~/.local/bin, ~/.local/share/man, and
#                                 the VST3 presets into ~/.vst3/presets/VARKO-AUDIO/Brovanta
#   sudo ./install.sh --system    for everyone: /usr/lib/vst3, /usr/lib/lv2, /usr/local/bin,
#                                 /usr/local/share/man, /usr/share/vst3/presets/VARKO-AUDIO/Brovanta
#   ./install.sh --uninstall      removes what ./install.sh installed (--system --uninstall: what
#                                 ./install.sh --system installed)
#
# It never replaces or removes anything it did not install: it refuses to install over anything of
# the same name (or a symbolic link there), lists every file (with its checksum) and folder it makes,
# and --uninstall removes only the listed files that are unchanged and the listed folders that are
# then empty. The presets' folder is where hosts also keep the user's own presets: install.sh adds
# its files to it and removes only those. Installing again first removes the earlier installation. A failure half-way removes
# what was installed so far. With DESTDIR=/some/root, --system installs under that root instead.
set -eu

program=${0##*/}
here=$(cd "$(dirname "$0")" && pwd)

fail() {
    echo "$program: $*" >&2
    exit 1
}

system=no
uninstall=no
for arg in "$@"; do
    case "$arg" in
    --system) system=yes ;;
    --uninstall) uninstall=yes ;;
    -h | --help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "$program: unknown option '$arg' (see --help)" >&2; exit 2 ;;
    esac
done

# The list keeps one path a line, its fields separated by tabs.
check_plain() {
    case "$2" in
    *$'\n'* | *$'\t'*) fail "$1 contains a tab or a line break; not installing there" ;;
    esac
}

if [ "$system" = yes ]; then
    root=${DESTDIR:-}
    root=${root%/}
    if [ -n "$root" ]; then
        case "$root" in /*) ;; *) fail "DESTDIR must be an absolute path, not '$root'" ;; esac
        check_plain DESTDIR "$root"
        [ -d "$root" ] || fail "DESTDIR $root is not a folder"
    elif [ "$(id -u)" -ne 0 ]; then
        fail "--system installs for everyone: run it as root (sudo $0 $*)"
    fi
    vst3_dir=$root/usr/lib/vst3
    lv2_dir=$root/usr/lib/lv2
    bin_dir=$root/usr/local/bin
    man_dir=$root/usr/local/share/man/man1
    presets_dir=$root/usr/share/vst3/presets/VARKO-AUDIO/Brovanta
    list_dir=$root/var/lib/brovanta
    top=${root:-/}
    again="$0 --system --uninstall"
else
    home=${HOME:-}
    home=${home%/}
    case "$home" in
    /?*) ;;
    *) fail "HOME is '${HOME:-}'; set it to your home folder" ;;
    esac
    check_plain HOME "$home"
    [ -d "$home" ] || fail "your home folder $home does not exist"
    vst3_dir=$home/.vst3
    lv2_dir=$home/.lv2
    bin_dir=$home/.local/bin
    man_dir=$home/.local/share/man/man1
    presets_dir=$vst3_dir/presets/VARKO-AUDIO/Brovanta
    list_dir=$home/.local/share/brovanta
    top=$home
    again="$0 --uninstall"
fi
list=$list_dir/installed-files

# What this folder installs (name here, and where it goes).
items=(
    "Brovanta.vst3|$vst3_dir/Brovanta.vst3"
    "Brovanta.lv2|$lv2_dir/Brovanta.lv2"
    "brovanta-render|$bin_dir/brovanta-render"
    "brovanta-render.1|$man_dir/brovanta-render.1"
)
# and each VST3 preset, by itself: the folder may hold the user's own presets.
for preset in "$here"/vst3-presets/*.vstpreset; do
    items+=("vst3-presets/${preset##*/}|$presets_dir/${preset##*/}")
done

# --- what a list may name ------------------------------------------------------------------------

# True when $1 is the folder $2 or lies inside it.
within() {
    [ "$2" = / ] || [ "$1" = "$2" ] || [ "${1#"$2"/}" != "$1" ]
}

# A file install.sh installs: inside one of the bundles, the program, its manual page or a preset.
installs_file() {
    within "$1" "$vst3_dir/Brovanta.vst3" || within "$1" "$lv2_dir/Brovanta.lv2" ||
        [ "$1" = "$bin_dir/brovanta-render" ] || [ "$1" = "$man_dir/brovanta-render.1" ] ||
        { [ "${1%/*}" = "$presets_dir" ] && [ "${1%.vstpreset}" != "$1" ]; }
}

# A folder install.sh may make: inside a bundle, or one of the folders it installs into (or keeps
# its list in), or a folder above those, below $top.
makes_dir() {
    local target
    within "$1" "$vst3_dir/Brovanta.vst3" && return 0
    within "$1" "$lv2_dir/Brovanta.lv2" && return 0
    within "$1" "$top" && [ "$1" != "$top" ] || return 1
    for target in "$vst3_dir" "$lv2_dir" "$bin_dir" "$man_dir" "$presets_dir" "$list_dir"; do
        within "$target" "$1" && return 0
    done
    return 1
}

# A line of the list is "dir<tab>PATH" or "file<tab>SHA-256<tab>PATH".
kind_of() { printf '%s' "${1%%$'\t'*}"; }
path_of() { printf '%s' "${1##*$'\t'}"; }
sum_of() {
    local rest=${1#*$'\t'}
    printf '%s' "${rest%%$'\t'*}"
}

# Refuses the whole list when one line names anything else, or a path with . or .. parts.
check_list() {
    local line path
    while IFS= read -r line; do
        path=$(path_of "$line")
        case "$path" in
        /*) ;;
        *) fail "$1 names '$path', not an absolute path; removing nothing" ;;
        esac
        case "$path/" in
        */./* | */../* | *//*) fail "$1 names $path, not a plain path; removing nothing" ;;
        esac
        if [ "$line" = "dir"$'\t'"$path" ]; then
            makes_dir "$path" || fail "$1 names the folder $path, which install.sh never makes; removing nothing"
        elif [ "$line" = "file"$'\t'"$(sum_of "$line")"$'\t'"$path" ] && [[ "$(sum_of "$line")" =~ ^[0-9a-f]{64}$ ]]; then
            installs_file "$path" || fail "$1 names $path, which install.sh never installs; removing nothing"
        else
            fail "$1 has a line install.sh did not write; removing nothing"
        fi
    done <"$1"
}

# --- removing ------------------------------------------------------------------------------------

# Removes what a list names: each file only while it is the regular file installed (same checksum),
# then each folder, newest first, once it is empty. Fails, keeping what is left in the list, when a
# file had to be left.
remove_listed() {
    local line path left=no dirs

    while IFS= read -r line; do
        [ "$(kind_of "$line")" = file ] || continue
        path=$(path_of "$line")
        if [ -L "$path" ] || { [ -e "$path" ] && [ ! -f "$path" ]; }; then
            echo "$program: left $path in place: it is no longer the file installed" >&2
            left=yes
        elif [ -f "$path" ]; then
            if [ "$(sha256sum <"$path" | cut -d ' ' -f 1)" = "$(sum_of "$line")" ]; then
                rm -f -- "$path"
            else
                echo "$program: left $path in place: it was changed after it was installed" >&2
                left=yes
            fi
        fi
    done <"$1"

    # The folders holding the list itself go last, after the list.
    dirs=$(awk -F '\t' '$1 == "dir" { print $NF }' "$1" | tac)
    while IFS= read -r path; do
        if [ -z "$path" ] || [ ! -d "$path" ] || [ -L "$path" ] || within "$list_dir" "$path"; then
            continue
        fi
        if ! rmdir -- "$path" 2>/dev/null && [ "$left" = no ]; then
            echo "$program: kept the folder $path: it holds files install.sh did not put there"
        fi
    done <<<"$dirs"

    if [ "$left" = yes ]; then
        local kept
        kept=$(mktemp "$list_dir/.kept.XXXXXX")
        while IFS= read -r line; do
            path=$(path_of "$line")
            if [ -e "$path" ] || [ -L "$path" ]; then
                printf '%s\n' "$line" >>"$kept"
            fi
        done <"$1"
        mv -f -- "$kept" "$1"
        return 1
    fi

    rm -f -- "$1"
    while IFS= read -r path; do
        if [ -n "$path" ] && within "$list_dir" "$path" && [ -d "$path" ] && [ ! -L "$path" ]; then
            rmdir -- "$path" 2>/dev/null || true
        fi
    done <<<"$dirs"
}

# Removes the installation the list describes, if there is one.
remove_installation() {
    [ -e "$list" ] || [ -L "$list" ] || return 0
    if [ ! -f "$list" ] || [ -L "$list" ]; then
        fail "$list is not the list install.sh writes; removing nothing"
    fi
    check_list "$list"
    remove_listed "$list"
}

if [ "$uninstall" = yes ]; then
    if [ ! -e "$list" ]; then
        echo "$program: nothing to remove: install.sh installed no Brovanta here ($list does not exist)"
        exit 0
    fi
    remove_installation || fail "some files were left in place (see above); they stay listed in $list"
    echo "$program: removed Brovanta"
    exit 0
fi

# --- installing ----------------------------------------------------------------------------------

for item in "${items[@]}"; do
    source=$here/${item%%|*}
    if [ ! -e "$source" ] || [ -L "$source" ]; then
        fail "$source is missing; run install.sh from the unpacked Brovanta folder"
    fi
done

# An earlier installation by this script goes first; anything else in the way stops here.
remove_installation || fail "the earlier installation could not be removed completely; not installing"

for item in "${items[@]}"; do
    target=${item#*|}
    if [ -e "$target" ] || [ -L "$target" ]; then
        fail "$target already exists and was not installed by this script; remove or move it, then run again"
    fi
    parent=${target%/*}
    while [ -n "$parent" ] && [ "$parent" != "$top" ]; do
        if [ -L "$parent" ] && [ ! -d "$parent" ]; then
            fail "$parent is a symbolic link that leads to no folder; not installing through it"
        fi
        if [ -e "$parent" ] && [ ! -d "$parent" ]; then
            fail "$parent is in the way: it is not a folder"
        fi
        parent=${parent%/*}
    done
done

# The list is written as the installation goes (folders made before it exists are held back until
# it does), so that a failure or an interruption can remove exactly what was installed so far.
partial=""
held=()

note() {
    if [ -n "$partial" ]; then
        printf '%s\n' "$1" >>"$partial"
    else
        held+=("$1")
    fi
}

make_dir() {
    if [ -z "$1" ] || [ -d "$1" ]; then
        return 0
    fi
    if [ -e "$1" ] || [ -L "$1" ]; then
        fail "$1 is in the way: it is not a folder"
    fi
    make_dir "${1%/*}"
    mkdir -- "$1"
    note "$(printf 'dir\t%s' "$1")"
}

install_file() {
    install -m "$(stat -c '%a' -- "$1")" -- "$1" "$2"
    note "$(printf 'file\t%s\t%s' "$(sha256sum <"$2" | cut -d ' ' -f 1)" "$2")"
}

finish() {
    local status=$?
    if [ -n "$partial" ] && [ -e "$partial" ]; then
        echo "$program: the installation did not finish; removing what it had installed" >&2
        remove_listed "$partial" || true
    fi
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM

make_dir "$list_dir"
partial=$(mktemp "$list_dir/.installing.XXXXXX")
if [ "${#held[@]}" -gt 0 ]; then
    printf '%s\n' "${held[@]}" >>"$partial"
fi

for item in "${items[@]}"; do
    source=$here/${item%%|*}
    target=${item#*|}
    make_dir "${target%/*}"
    if [ -d "$source" ]; then
        make_dir "$target"
        while IFS= read -r -d '' entry; do
            if [ -d "$entry" ] && [ ! -L "$entry" ]; then
                make_dir "$target/${entry#"$source"/}"
            elif [ -f "$entry" ] && [ ! -L "$entry" ]; then
                install_file "$entry" "$target/${entry#"$source"/}"
            else
                fail "$entry is neither a file nor a folder; the unpacked folder is damaged"
            fi
        done < <(find "$source" -mindepth 1 -print0 | sort -z)
    else
        install_file "$source" "$target"
    fi
    echo "installed $target"
done

mv -f -- "$partial" "$list"
partial=""
trap - EXIT INT TERM

echo "What was installed is listed in $list; '$again' removes it."
if [ "$system" = no ]; then
    case ":${PATH:-}:" in
    *":$bin_dir:"*) ;;
    *) echo "Note: $bin_dir is not on your PATH; add it there to run brovanta-render by its name." ;;
    esac
fi
missing=$(ldd "$bin_dir/brovanta-render" "$vst3_dir/Brovanta.vst3"/Contents/*/*.so 2>/dev/null | awk '/not found/ { print $1 }' | sort -u | tr '\n' ' ')
if [ -n "$missing" ]; then
    echo "Note: this system lacks libraries Brovanta needs: ${missing% }; see the README for the systems it runs on." >&2
fi
