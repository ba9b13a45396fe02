#!/bin/sh
# Makes the release packages from build trees that are already built, with
# the trees' own CPack configurations (cmake/Packaging.cmake):
#   make-packages.sh <out dir> <native tree> <Windows tree>...
# The native tree gives the TGZ and the DEB, each Windows tree its ZIP.
# Nothing is compiled here: CPack only installs what the trees hold.
set -eu
out=$1
shift
mkdir -p "$out"
for tree in "$@"; do
    [ -f "$tree/CPackConfig.cmake" ] || {
        echo "no CPack configuration in $tree (is it configured?)"
        exit 1
    }
    cpack --config "$tree/CPackConfig.cmake" -B "$out" >"$out/cpack-$(basename "$tree").log" 2>&1 || {
        cat "$out/cpack-$(basename "$tree").log"
        exit 1
    }
done
rm -rf "$out/_CPack_Packages"
ls "$out" | grep -v '\.log$'
