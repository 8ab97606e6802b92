#!/bin/bash
# Counts guest instructions under QEMU, so the figures are the same on every run and machine.
#
#   bench.sh ARM_BUILD_FOLDER
set -euo pipefail

build=$1
kernel_size=21578428
# Real A32 code and data, enough of it, and one apt-get away.
material=${BENCH_MATERIAL:-/usr/arm-linux-gnueabi/lib/libgo.so.21}
if [[ ! -r $material ]]; then
    echo "error: no $material: name a large A32 program or library with BENCH_MATERIAL=" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step() {
    echo "$* ..." >&2
}

symbol() {
    echo $((0x$(arm-none-eabi-nm "$1.elf" | awk -v name="$2" '$3 == name { print $1 }')))
}

bytes_of() {
    dd if="$1" iflag=skip_bytes,count_bytes skip="$2" count="$3" bs=1M status=none
}

emulate() {
    timeout 600 qemu-system-arm -cpu cortex-a15 -nic none -display none -serial none -monitor none \
        -semihosting -icount shift=0,sleep=off "$@" 2>&1
}

# QEMU's own loader puts an image 64 KiB into RAM and passes a device tree. RAM is a file that
# starts out as all ones, so that what the boot wrote can be read afterwards.
boot() {
    head -c 256M /dev/zero | tr '\0' '\377' >"$work/ram"
    emulate -M virt,memory-backend=ram -m 256 -kernel "$1" \
        -object "memory-backend-file,id=ram,size=256M,share=on,mem-path=$work/ram"
}

decode() {
    emulate -M none -m 4096 -device "loader,file=$build/bench/$1.bin,addr=0,force-raw=on" \
        -device "loader,file=$work/stream,addr=0x1000000,force-raw=on"
}

step packing the kernel
cat "$build/bench/probe.bin" "$material" >"$work/kernel"
truncate --size="<$kernel_size" "$work/kernel"
image/pack.sh "$build/program" "$work/kernel" 0 "$work/image"
program_size=$(symbol "$work/image" payload_start)
stream_size=$(($(symbol "$work/image" unpacked_size_word) - program_size))
bytes_of "$work/image" "$program_size" "$stream_size" >"$work/stream"
step packing it with the default settings
default_size=$(xz --threads=1 --check=crc32 --arm --lzma2=dict=32MiB <"$work/kernel" | wc -c)

step decoding and booting
stock=$(decode stock_decoder)
shipped=$(decode shipped_decoder)
whole=$(boot "$work/image")
cmp --bytes=$kernel_size --ignore-initial=0:$((0x8000)) "$work/kernel" "$work/ram"

# A boot that relocates decodes the kernel over its first stack, so this one is of the small demo.
# The lowest 16 bytes are left out: the zero-fill runs on into them.
boot "$build/demo.img" >/dev/null
stack_size=$((4096 - 16))
stack_bottom=$((0x10000 + $(symbol "$build/demo.img" stack_top) - stack_size))
stack_used=$(bytes_of "$work/ram" $stack_bottom $stack_size | od -An -v -tx4 -w4 |
    awk -v size=$stack_size '$1 != "ffffffff" && !used { used = size - 4 * (NR - 1) }
                             END { print used }')

awk -v kernel=$kernel_size -v stream="$stream_size" -v plain="$default_size" -v stock="$stock" \
    -v shipped="$shipped" -v whole="$whole" -v program="$program_size" -v stack="$stack_used" '
function count(what, instructions) {
    printf "%-36s %13.0f instructions, %.1f a byte\n", what, instructions, instructions / kernel
}
function figure(what, format, value, limit) {
    printf "%-36s %13s   (at most %s)%s\n", what, sprintf(format, value), sprintf(format, limit),
        (value > limit ? "  MISSED" : "")
    missed += value > limit
}
BEGIN {
    printf "%-36s %13d bytes\n", "kernel", kernel
    figure("stream, against default settings", "%d", stream, plain)
    count("stock decoder", stock)
    count("our decoder", shipped)
    count("whole boot, with self-relocation", whole)
    figure("whole boot / stock decoder", "%.3f", whole / stock, 0.80)
    figure("share outside the decoder call", "%.2f%%", 100 * (whole - shipped) / whole, 0.5)
    figure("bytes before the payload", "%d", program, 45056)
    figure("deepest use of the stack, in bytes", "%d", stack, 2048)
    exit missed
}'
