#!/bin/sh
# Creates the Wine prefix that the Windows tests share and keeps its server
# running for them (start), or stops that server (stop). Creating a prefix
# takes a while, and the suites start in parallel: they must find it made.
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
    "$WINELOADER" wineboot.exe --init
    echo "Wine prefix ready: $WINEPREFIX (${2}-bit)"
    ;;
stop)
    "$WINESERVER" -k 2>/dev/null || true
    ;;
esac
