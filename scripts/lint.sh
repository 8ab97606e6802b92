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

files -name '*.cpp' | while read -r file; do
    if grep -qF "/$file\"" build/lint/compile_commands.json; then
        echo -p build/lint "$file"
    else
        echo -p build/host "$file"
    fi
done | xargs -L 1 -P "$(nproc)" clang-tidy --quiet 2> >(grep -v ' generated\.$' >&2)
