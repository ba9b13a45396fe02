#!/bin/sh
# Runs the Windows host that is terminated mid-run (WineCrashHost.exe) with
# NavisionExport.dll under Wine.
#   run-wine-crash.sh <flavour 32|64> <Windows build dir> <work dir>
set -eu
. "$(dirname "$0")/wine-env.sh"
flavour=$1
build=$2
work=$3
wine_setup "$flavour" "$work"
host="$build/tests/wine/WineCrashHost.exe"
[ -f "$host" ] || {
    echo "$host was not built"
    exit 1
}
rm -rf "$work/crash-run"
mkdir -p "$work/crash-run"
cd "$work/crash-run"
dll="Z:$(echo "$build/src/export/NavisionExport.dll" | sed 's|/|\\|g')"
exec "$WINELOADER" "$host" "$dll"
