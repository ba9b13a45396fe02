#!/bin/sh
# Unpacks a Windows ZIP into a clean folder and checks it from there:
#   check-zip.sh <zip> <bits 32|64> <version> <objdump> [<Wine flavour> <test tree> <Wine work>]
# The archive holds exactly the DLL, the sample user file and the guide; the
# DLL is a Windows library of the named width. With the Wine arguments the
# Windows test host (from the test tree; it is no part of the package) loads
# the unpacked DLL under Wine (tests/wine/run-wine-test.sh), runs its export
# checks and reads back the version resource.
set -eu
zip=$1
bits=$2
version=$3
objdump=$4
fail() {
    echo "FAIL $*"
    exit 1
}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"

contents=$(cd "$work/unpacked" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$contents" = "NavisionExport.dll UserId.Sys.sample operator-guide.md sql/GetNextNumber.sql " ] ||
    fail "the archive holds: $contents"
echo "PASS the archive holds the DLL, the sample user file, the guide and the number-series procedure"

case $bits in
32) format=pei-i386 ;;
*) format=pei-x86-64 ;;
esac
"$objdump" -f "$work/unpacked/NavisionExport.dll" | grep -q "file format $format" ||
    fail "NavisionExport.dll is not a $bits-bit Windows library"
echo "PASS NavisionExport.dll is a $bits-bit Windows library"

[ $# -ge 7 ] || exit 0
sh "$here/../wine/run-wine-test.sh" --dll "$work/unpacked/NavisionExport.dll" "$work/run" "$5" "$6" \
    "$7" "$version"
