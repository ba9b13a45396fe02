#!/bin/sh
# Runs one cross-built GoogleTest suite under Wine.
#   run-wine-suite.sh <flavour 32|64> <Windows build dir> <work dir> <suite> [gtest options]
# Each suite runs in a folder of its own on drive Z: (the host's /), so that
# the host paths that the tests get through the environment resolve as
# they are.
set -eu
. "$(dirname "$0")/wine-env.sh"
flavour=$1
build=$2
work=$3
suite=$4
shift 4
wine_setup "$flavour" "$work"
exe="$build/suites/test_$suite.exe"
[ -f "$exe" ] || {
    echo "$exe was not built"
    exit 1
}
echo "Running test_$suite.exe under the ${flavour}-bit Wine"
rm -rf "$work/suites/$suite"
mkdir -p "$work/suites/$suite"
cd "$work/suites/$suite"
exec "$WINELOADER" "$exe" "$@"
