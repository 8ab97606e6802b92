#!/bin/bash
# Configures and builds a preset, and shows CMake's and the compiler's words only after a failure.
#
#   build.sh PRESET [TARGET]
set -euo pipefail

preset=$1
target=${2:-all}

absolute() {
    [[ -z $1 ]] || realpath -m -- "$1"
}

# Commands that run side by side take turns with the build folder.
mkdir -p build
exec 9>"build/$preset.lock"
flock 9

log=build/$preset.log
if ! {
    cmake --preset "$preset" -DLIBFDT_DIR="$(absolute "${LIBFDT_DIR:-}")" \
        -DXZ_EMBEDDED_DIR="$(absolute "${XZ_EMBEDDED_DIR:-}")" >"$log" &&
        cmake --build --preset "$preset" --target "$target" >"$log"
}; then
    grep -Ev '^(\[[0-9]+/[0-9]+\]|-- |Preset |  CMAKE_|$)' "$log" >&2 || true
    exit 1
fi
