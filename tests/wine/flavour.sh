#!/bin/sh
# Prints which Wine flavour this machine runs (wine-env.sh):
#   flavour.sh          the unit suites' one: 32, 64 or none
#   flavour.sh dll      the DLL test's one: 32, 64 or none
#   flavour.sh run32    how 32-bit programs run: native, emulated or no
. "$(dirname "$0")/wine-env.sh"
case ${1:-} in
run32) wine_run32 ;;
*) wine_flavour "${1:-}" ;;
esac
