#!/bin/sh
# Creates the Wine prefix that the Windows tests share and keeps its server
# running for them (start), or stops that server (stop).
# Creating a prefix takes a while (the first time in a build tree; later runs
# only check it), and the suites start in parallel: they must find it made.
#   wine-prefix.sh start|stop <flavour 32|64> <work dir>
set -eu
. "$(dirname "$0")/wine-env.sh"
wine_setup "$2" "$3"
case $1 in
start)
    mkdir -p "$WINEPREFIX"
    # The server stays up between the suites (up to a minute after the last
    # program) instead of starting again for each of them.
    "$WINESERVER" -p60
    # A 64-bit prefix gets its 32-bit half too where 32-bit programs run,
    # emulated ones included (the longest part of a new prefix then).
    echo "32-bit programs run here: $(wine_run32)"
    started=$(date +%s)
    "$WINELOADER" wineboot.exe --init
    echo "Wine prefix ready: $WINEPREFIX (${2}-bit, $(($(date +%s) - started)) s)"
    ;;
stop)
    "$WINESERVER" -k 2>/dev/null || true
    ;;
esac
