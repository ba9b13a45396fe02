#!/bin/sh
# Runs the Windows test host with NavisionExport.dll under Wine.
#   run-wine-test.sh <32-bit build dir> <64-bit build dir> <work dir>
# The 32-bit DLL is the product. A machine whose kernel runs no 32-bit code
# (IA-32 emulation off) cannot start 32-bit Wine, or only through a
# processor emulator far too slow for a test; there the 64-bit build of the
# same DLL and host runs instead, and says so.
set -eu
win32=$1
win64=$2
work=$3

native32() {
    [ -x /usr/lib/wine/wine ] || return 1
    if [ -r /proc/sys/fs/binfmt_misc/qemu-i386 ] &&
        grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-i386; then
        return 1 # 32-bit programs would run emulated
    fi
    /lib/ld-linux.so.2 --version >/dev/null 2>&1
}

if native32 && [ -f "$win32/tests/wine/WineHost.exe" ]; then
    build=$win32
    loader=/usr/lib/wine/wine
    echo "Running the 32-bit DLL under Wine"
elif [ -x /usr/lib/wine/wine64 ] && [ -f "$win64/tests/wine/WineHost.exe" ]; then
    build=$win64
    loader=/usr/lib/wine/wine64
    echo "This machine runs no 32-bit code: running the 64-bit build of the DLL under Wine"
else
    echo "Neither 32-bit Wine nor a 64-bit Wine build is available"
    exit 1
fi

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export WINELOADER=$loader
rm -rf "$work/run"
mkdir -p "$work/run"
cd "$work/run"
dll="Z:$(echo "$build/src/export/NavisionExport.dll" | sed 's|/|\\|g')"
exec "$loader" "$build/tests/wine/WineHost.exe" "$dll"
