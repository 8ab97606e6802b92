#!/bin/bash
# Packs a kernel into a boot image.
#
#   pack.sh PROGRAM KERNEL KERNEL_BSS_SIZE OUT
#
# PROGRAM is the folder in which the build left the boot program. The image goes to OUT and its
# linked form to OUT.elf; after a failure both are as they were.
set -euo pipefail

here=$(dirname "$(realpath "$0")")
program=$1
kernel=$2
bss_size=${3:-0}
out=$4

fail() {
    echo "error: $*" >&2
    exit 1
}

constant() {
    arm-none-eabi-cpp -P -x assembler-with-cpp -imacros "$here/../startup/startup.h" - <<<"$1"
}

[[ -n $kernel ]] || fail "name the kernel to pack with KERNEL=<file>"
[[ -n $out ]] || fail "name the image to write with OUT=<file>"
[[ -f $kernel && -r $kernel ]] || fail "the kernel '$kernel' is missing or is no readable file"
[[ -s $kernel ]] || fail "the kernel '$kernel' is empty"
[[ $out != */ && ! -d $out && ! -d $out.elf ]] ||
    fail "'$out' or '$out.elf' is a folder: OUT must name a file"
[[ ! $out -ef $kernel && ! $out.elf -ef $kernel ]] ||
    fail "'$out' or '$out.elf' would overwrite the kernel: choose another OUT"

size=$(stat -L -c %s -- "$kernel")
max_size=$(($(constant KERNEL_MAX_SIZE)))
((size <= max_size)) ||
    fail "the kernel '$kernel' is too large: $size bytes, and at most $max_size fit"

if [[ $bss_size =~ ^0[xX]0*([0-9a-fA-F]{1,8})$ ]]; then
    bss_size=$((16#${BASH_REMATCH[1]}))
elif [[ $bss_size =~ ^0*([0-9]{1,10})$ ]] && ((10#${BASH_REMATCH[1]} <= 0xFFFFFFFF)); then
    bss_size=$((10#${BASH_REMATCH[1]}))
else
    fail "KERNEL_BSS_SIZE '$bss_size' is no decimal or hexadecimal number of 32 bits"
fi

# Working beside OUT makes the last step a rename, which cannot leave half a file.
out_folder=$(dirname -- "$out")
work=$(mkdir -p -- "$out_folder" 2>/dev/null && mktemp -d -p "$(realpath -- "$out_folder")" \
    .pack.XXXXXX 2>/dev/null) || fail "cannot write to the folder '$out_folder'"
trap 'rm -rf "$work"' EXIT

# One thread gives one block without sizes in its header. The decoder knows no other check.
compress() {
    XZ_DEFAULTS='' XZ_OPT='' xz --threads=1 --check=crc32 --arm --lzma2="$1" <"$kernel" >"$2"
}

# Settings for four-byte instructions mostly win, but not for every kernel: keep the smaller.
compress dict=32MiB,lc=1,lp=2,nice=128 "$work/tuned.xz" &
compress dict=32MiB "$work/kernel.xz"
wait $!
if (($(stat -c %s "$work/tuned.xz") < $(stat -c %s "$work/kernel.xz"))); then
    mv "$work/tuned.xz" "$work/kernel.xz"
fi

"$here/link.sh" "$program" "$work" "$size" "$bss_size"
mv -f -- "$work/image.elf" "$out.elf"
mv -f -- "$work/image" "$out"
