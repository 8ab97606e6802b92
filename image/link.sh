#!/bin/bash
# Links the boot program around an XZ stream, and checks the result.
#
#   link.sh PROGRAM FOLDER UNPACKED_SIZE KERNEL_BSS_SIZE [OBJECT...]
#
# PROGRAM is the folder in which the build left the boot program. FOLDER holds the stream as
# kernel.xz and receives image and image.elf. Further objects are linked ahead of the program.
set -euo pipefail

here=$(dirname "$(realpath "$0")")
program=$(realpath "$1")
folder=$(realpath "$2")
unpacked_size=$3
kernel_bss_size=$4

cd "$folder"
arm-none-eabi-gcc @"$program/target_options" -Wa,--defsym,UNPACKED_SIZE="$unpacked_size" \
    -x assembler -c -o payload.o "$here/payload.S"

# The link ends the compilation, and would write its own folder into the debugging information if
# that were not the one in which the compilation began.
cd "$program/.."
arm-none-eabi-gcc @"$program/target_options" \
    -Os -g -Werror -flto -flto-partition=one -ffile-prefix-map="$PWD"=. \
    -nostdlib -T "$program/image.ld" \
    -Wl,--defsym,kernel_bss_size="$kernel_bss_size" \
    -Wl,--gc-sections,--emit-relocs,--fix-v4bx,--fatal-warnings,--no-warn-rwx-segments \
    -o "$folder/image.elf" "$folder/payload.o" "${@:5}" \
    -Wl,--start-group "$program"/lib*.a -Wl,--end-group

cd "$folder"
awk -f "$here/check_addresses.awk" \
    <(arm-none-eabi-nm -n image.elf) <(arm-none-eabi-readelf -rW image.elf)

arm-none-eabi-objcopy -O binary image.elf image
chmod a-x image image.elf
