#!/usr/bin/env bash
# The shipped binaries as a distribution checks them, on a package installed into ROOT:
#
#  1. hardening (Debian's hardening-check): every line "yes" for the two plug-in binaries and the
#     renderer; a shared library's PIE line is "ignored"; "unknown" stack-clash protection is taken
#     only where no function has a frame large enough to need a probe. Control-flow protection:
#     the linker marks a binary only when every object in it is marked, and Debian 12's C library
#     start files (crti.o, crtn.o, Scrt1.o) are not, so nothing linked on Debian 12 carries the
#     mark; there, "no" is taken when those start files lack it and our code was compiled for it
#     (its functions begin with endbr64);
#  2. exports: each plug-in binary's dynamic symbol table defines its format's entry points and
#     nothing else, and no symbol is STB_GNU_UNIQUE (which would keep a host from unloading it).
#
#   tests/packaging/binary-checks.sh ROOT
set -euo pipefail

root=${1:?usage: binary-checks.sh ROOT (a package installed with dpkg-deb -x)}
vst3=$root/usr/lib/vst3/Brovanta.vst3/Contents/x86_64-linux/Brovanta.so
lv2=$root/usr/lib/lv2/Brovanta.lv2/libBrovanta.so
render=$root/usr/bin/brovanta-render
failed=0

fail() {
    echo "binary-checks: $*" >&2
    failed=1
}

# True when some function reserves a page or more of stack in one step: only then must stack-clash
# protection have left probes behind for hardening-check to find.
# True when the C library's start files, which every program and library is linked with, carry no
# control-flow protection mark.
start_files_unmarked() {
    ! readelf -n "$(gcc -print-file-name=crti.o)" | grep -q 'x86 feature: IBT, SHSTK'
}

# True when the binary's code was compiled for control-flow protection: -fcf-protection puts a
# landing instruction (endbr64) at every function an indirect call may reach, in the thousands here.
has_landing_pads() {
    [ "$(objdump -d --no-show-raw-insn "$1" | grep -c endbr64)" -ge 1000 ]
}

has_large_frame() {
    objdump -d --no-show-raw-insn "$1" | grep -oE 'sub +\$0x[0-9a-f]+,%rsp' | sed -E 's/.*\$0x([0-9a-f]+),.*/\1/' |
        while read -r hex; do
            if [ $((16#$hex)) -ge 4096 ]; then
                echo yes
                break
            fi
        done | grep -q yes
}

for binary in "$vst3" "$lv2" "$render"; do
    [ -f "$binary" ] || { fail "missing: $binary"; continue; }
    # (hardening-check's exit code says the same as its lines, which are read below)
    report=$(hardening-check "$binary" | tail -n +2 || true)
    echo "hardening-check ${binary#"$root"}:"
    echo "$report" | sed 's/^ */  /'
    while IFS= read -r line; do
        name=${line%%:*}
        name=${name# }
        verdict=${line#*: }
        case "$verdict" in
        yes*) ;;
        "no, regular shared library (ignored)")
            [ "$binary" != "$render" ] || fail "$binary: not a position independent executable"
            ;;
        unknown*)
            if [ "$name" = "Stack clash protection" ] && ! has_large_frame "$binary"; then
                echo "  (no function has a frame of a page or more, so there is no probe to find)"
            else
                fail "$binary: $name: $verdict"
            fi
            ;;
        "no, not found!")
            if [ "$name" = "Control flow integrity" ] && start_files_unmarked && has_landing_pads "$binary"; then
                echo "  (the C library's start files carry no control-flow mark, so no binary linked with them can; ours has the landing pads)"
            else
                fail "$binary: $name: $verdict"
            fi
            ;;
        *) fail "$binary: $name: $verdict" ;;
        esac
    done <<<"$report"
done

check_exports() {
    local binary=$1 expected=$2 defined unique
    defined=$(nm -D --defined-only "$binary" | awk '{ print $NF }' | sort)
    echo "exports of ${binary#"$root"}: $(echo "$defined" | tr '\n' ' ')"
    [ "$defined" = "$(printf '%s\n' $expected | sort)" ] ||
        fail "$binary exports other symbols than $expected:"$'\n'"$(diff <(printf '%s\n' $expected | sort) <(echo "$defined") || true)"
    unique=$(readelf --dyn-syms --wide "$binary" | grep -w UNIQUE || true)
    [ -z "$unique" ] || fail "$binary has STB_GNU_UNIQUE symbols:"$'\n'"$unique"
}

check_exports "$vst3" "GetPluginFactory ModuleEntry ModuleExit"
check_exports "$lv2" "lv2_descriptor lv2ui_descriptor"

[ "$failed" -eq 0 ] || exit 1
echo "binary-checks: hardened, and exporting only the entry points"
