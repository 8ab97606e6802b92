#!/bin/bash
# Packs a kernel into a boot image.
#
#   pack.sh PROGRAM KERNEL KERNEL_BSS_SIZE OUT
#
# PROGRAM is the folder in which the build left the boot program. The image goes to OUT and its
# linked form to OUT.elf, or to the files that they point to if they are symbolic links. After a
# failure both are as they were.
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

# The file to replace for an output's name. It is still a link only if the links form a loop.
destination() {
    local file
    file=$(realpath -m -- "$1")
    [[ -f $file || ! (-e $file || -L $file) ]] ||
        fail "'$1' exists and is not a regular file: choose another OUT"
    [[ ! $file -ef $kernel ]] || fail "'$1' would overwrite the kernel: choose another OUT"
    echo "$file"
}

scratch_folder_beside() {
    mktemp -d "${1%/*}/.pack.XXXXXX" 2>/dev/null || fail "cannot write to the folder '${1%/*}/'"
}

[[ -n $kernel ]] || fail "name the kernel to pack with KERNEL=<file>"
[[ -n $out ]] || fail "name the image to write with OUT=<file>"
[[ -f $kernel && -r $kernel ]] || fail "the kernel '$kernel' is missing or is no readable file"
[[ -s $kernel ]] || fail "the kernel '$kernel' is empty"
! cmp -s -n 4 - <(printf '\177ELF') <"$kernel" ||
    fail "the kernel '$kernel' is an ELF file: make a flat binary of it with" \
        "arm-none-eabi-objcopy -O binary ${kernel@Q} kernel.bin"

[[ ! $out =~ /\.{0,2}$ ]] || fail "'$out' is a folder: OUT must name a file"
image=$(destination "$out")
elf=$(destination "$out.elf")
[[ $image != "$elf" ]] || fail "'$out' and '$out.elf' are the same file: choose another OUT"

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

# Working beside each file makes its last step a rename, which cannot leave half a file.
work='' elf_work=''
trap 'rm -rf "$work" "$elf_work"' EXIT
mkdir -p -- "$(dirname -- "$out")" 2>/dev/null || true # the next line says so
work=$(scratch_folder_beside "$image")
elf_work=$(scratch_folder_beside "$elf")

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
mv "$work/image.elf" "$elf_work"
mv -f "$elf_work/image.elf" "$elf"
mv -f "$work/image" "$image"
