#!/bin/sh
# Runs the Windows test host with NavisionExport.dll under Wine.
#   run-wine-test.sh <flavour 32|64> <Windows build dir> <work dir> [<project version>]
#   run-wine-test.sh --dll <dll> <run dir> <flavour> <Windows build dir> <work dir> [<version>]
# With the project version the host also checks the DLL's version resource;
# with --dll it loads that DLL instead of the build's own (an unpacked
# package) and runs in the given empty folder. The 32-bit DLL is the product and runs wherever 32-bit programs
# run, natively or emulated; where they cannot run at all, the 64-bit build
# of the same DLL and host runs instead, and the output says why.
set -eu
here=$(dirname "$0")
. "$here/wine-env.sh"
dll=
run=
if [ "$1" = --dll ]; then
    dll=$2
    run=$3
    shift 3
fi
flavour=$1
build=$2
work=$3
version=${4:-}
[ -n "$dll" ] || dll="$build/src/export/NavisionExport.dll"
wine_setup "$flavour" "$work"
if [ "$flavour" = 32 ]; then
    echo "Running the 32-bit DLL in the 32-bit host under Wine (32-bit programs: $(wine_run32))"
elif [ "$(wine_run32)" = no ]; then
    echo "Running the 64-bit build of the DLL under Wine: $(wine_why_no32)"
else
    echo "Running the 64-bit build of the DLL under Wine"
fi
[ -f "$build/tests/wine/WineHost.exe" ] || {
    echo "$build/tests/wine/WineHost.exe was not built"
    exit 1
}
if [ -z "$run" ]; then
    run="$work/run$flavour"
    rm -rf "$run"
fi
mkdir -p "$run"
cd "$run"
exec "$WINELOADER" "$build/tests/wine/WineHost.exe" "Z:$(echo "$dll" | sed 's|/|\\|g')" $version
