#!/bin/sh
# Runs the Windows test host with NavisionExport.dll under Wine.
#   run-wine-test.sh <flavour 32|64> <Windows build dir> <work dir> [<project version>]
# With the project version the host also checks the DLL's version resource.
# The 32-bit DLL is the product; where this machine cannot run 32-bit code
# the 64-bit build of the same DLL and host runs instead, and says so.
set -eu
. "$(dirname "$0")/wine-env.sh"
flavour=$1
build=$2
work=$3
version=${4:-}
wine_setup "$flavour" "$work"
if [ "$flavour" = 32 ]; then
    echo "Running the 32-bit DLL under Wine"
else
    echo "This machine runs no 32-bit code: running the 64-bit build of the DLL under Wine"
fi
[ -f "$build/tests/wine/WineHost.exe" ] || {
    echo "$build/tests/wine/WineHost.exe was not built"
    exit 1
}
rm -rf "$work/run"
mkdir -p "$work/run"
cd "$work/run"
dll="Z:$(echo "$build/src/export/NavisionExport.dll" | sed 's|/|\\|g')"
exec "$WINELOADER" "$build/tests/wine/WineHost.exe" "$dll" $version
