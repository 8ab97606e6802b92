#!/bin/bash
# Boots an image that holds the demo kernel in QEMU, on both roads.
#
#   run.sh IMAGE
set -euo pipefail

image=$1
firmware=${UEFI_FIRMWARE:-/usr/share/AAVMF/AAVMF32_CODE.fd}
if [[ ! -r $firmware ]]; then
    echo "error: no $firmware: install EDK2 for 32-bit ARM, and name it with UEFI_FIRMWARE=" >&2
    exit 1
fi

# Shows the console from the image's first words on, without the firmware's screen control.
boot() {
    local qemu=(qemu-system-arm -M virt -cpu cortex-a15 -m 512 -nic none -display none
        -serial stdio -semihosting -no-reboot -kernel "$image" "$@")
    echo "\$ ${qemu[*]}"
    timeout --foreground 120 "${qemu[@]}" </dev/null 2>&1 |
        sed -E 's/\x1b\[[0-9;=?]*[A-Za-z]//g; s/\r//g' |
        awk '/^(EFI stub|demo kernel|qemu-system-arm:)/ { started = 1 } started { print }
             /its bytes intact$/ { booted = 1 } END { exit !booted }' || {
        echo "error: the demo kernel did not run to its end" >&2
        exit 1
    }
}

echo "== Started by a boot loader"
boot

echo
echo "== Started by UEFI firmware"
boot -bios "$firmware" -append greeting=hello -device ramfb -device virtio-rng-device
