#!/bin/bash
# Configures and builds a preset, and is silent if there is nothing to build.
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

# CMake's cache is of no use once the checkout has been moved or copied.
folder=build/$preset
entry=$(grep -s '^CMAKE_HOME_DIRECTORY:' "$folder/CMakeCache.txt" || true)
[[ ${entry#*=} -ef . ]] || rm -rf "$folder"

log=$folder.log
if ! cmake --preset "$preset" -DLIBFDT_DIR="$(absolute "${LIBFDT_DIR:-}")" \
    -DXZ_EMBEDDED_DIR="$(absolute "${XZ_EMBEDDED_DIR:-}")" >"$log"; then
    grep -Ev '^(-- |Preset |  [A-Z_]+[:=]|$)' "$log" >&2 || true
    exit 1
fi

build=(cmake --build --preset "$preset" --target "$target")
if [[ $("${build[@]}" -- -n) != *"no work to do"* ]]; then
    "${build[@]}" >&2
fi
