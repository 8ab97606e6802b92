#!/bin/bash
# Checks the formatting, and runs clang-tidy and ShellCheck. Both presets must be configured.
set -euo pipefail

files() {
    find . \( -name build -o -name .git \) -prune -o -type f \( "$@" \) -printf '%P\n' | sort
}

files -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run --Werror
files -name '*.sh' -o -path ./.ci/run | xargs shellcheck

# Each file is checked as it is compiled: for ARM if it ships, otherwise for the host. Clang is not
# told the options that only GCC knows.
mkdir -p build/lint
sed -E 's/ -f(no-(caller|early|expensive|move|partial|tree|fat)|lto=)[a-z-]*//g' \
    build/arm/compile_commands.json >build/lint/compile_commands.json

tidy() {
    local step=$1 file=$2 build=build/host
    if grep -qF "/$file\"" build/lint/compile_commands.json; then
        build=build/lint
    fi
    echo "[$step] clang-tidy $file"
    clang-tidy --quiet -p "$build" "$file"
}
export -f tidy

mapfile -t sources < <(files -name '*.cpp')
for i in "${!sources[@]}"; do
    echo "$((i + 1))/${#sources[@]}" "${sources[i]}"
done | xargs -L 1 -P "$(nproc)" bash -c 'tidy "$@"' tidy 2> >(grep -v ' generated\.$' >&2)
