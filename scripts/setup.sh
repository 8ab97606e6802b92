#!/bin/bash
# Installs what the named jobs need and the machine lacks.
#
#   setup.sh JOB...      image, run, test, bench or lint
set -euo pipefail

# The job, the Debian 12 package, and how another system is seen to have it: by a command, or by a
# header that this command finds. What has neither is looked for where it is used.
needs='
image  cmake                        cmake
image  ninja-build                  ninja
image  gcc-arm-none-eabi            arm-none-eabi-g++
image  libnewlib-dev                arm-none-eabi-g++  string.h
image  libstdc++-arm-none-eabi-dev  arm-none-eabi-g++  cstdint
image  xz-utils                     xz
image  bzip2                        bzip2
run    qemu-system-arm              qemu-system-arm
run    qemu-efi-arm
test   g++                          g++
test   libgtest-dev                 g++                gtest/gtest.h
test   libgmock-dev                 g++                gmock/gmock.h
test   libunicorn-dev               g++                unicorn/unicorn.h
test   u-boot-qemu
test   u-boot-tools                 mkenvimage
test   swtpm                        swtpm
test   mtools                       mcopy
test   dosfstools
test   sbsigntool                   sbsign
test   openssl                      openssl
bench  libgo21-armel-cross
lint   clang-format                 clang-format
lint   clang-tidy                   clang-tidy
lint   libclang-rt-dev
lint   shellcheck                   shellcheck
'

is_debian_12() {
    grep -qx 'ID=debian' /etc/os-release && grep -qx 'VERSION_ID="12"' /etc/os-release
} 2>/dev/null

is_installed() {
    if is_debian_12; then
        [[ $(dpkg-query -W -f '${db:Status-Status}' "$1" 2>/dev/null) == installed ]]
    elif [[ -n $3 ]]; then
        "$2" -E -x c++ - <<<"#include <$3>" &>/dev/null
    else
        [[ -z $2 ]] || command -v "$2" >/dev/null
    fi
}

wanted=()
missing=()
while read -r job package command header; do
    if [[ -n $job && " $* " == *" $job "* ]]; then
        wanted+=("$package")
        is_installed "$package" "$command" "$header" || missing+=("$package")
    fi
done <<<"$needs"

if ((${#missing[@]} == 0)); then
    exit 0
fi

if ! is_debian_12; then
    echo "This is not Debian 12, so nothing is installed for you. Missing: ${missing[*]}" >&2
    echo "Install your system's equivalents of these Debian packages: ${wanted[*]}" >&2
    exit 1
fi

as_root=(env DEBIAN_FRONTEND=noninteractive)
if ((EUID != 0)); then
    if ! command -v sudo >/dev/null; then
        echo "Packages are missing, and there is no sudo to install them with. Run as root:" >&2
        echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    as_root=(sudo "${as_root[@]}")
fi

echo "Installing with apt-get: ${missing[*]}"
# One unreachable source should not stand in the way. If it matters, the installation will say so.
"${as_root[@]}" apt-get update -qq || true
"${as_root[@]}" apt-get install -q --yes --no-install-recommends -o Dpkg::Use-Pty=0 \
    "${missing[@]}" >&2
