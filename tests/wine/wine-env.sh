# Sourced by the Wine test scripts.
#   wine_flavour            prints 32 where this machine runs 32-bit Windows
#                           code under Wine, 64 where only 64-bit Wine can
#                           start, none without Wine
#   wine_setup <flavour> <work dir>
#                           exports the loader, server and prefix for it
#
# A kernel with IA-32 emulation switched off cannot start 32-bit Wine (every
# 32-bit ELF program fails with "Exec format error"); through a processor
# emulator it starts, but far too slowly for a test. There the 64-bit build
# of the same sources runs instead.

wine_native32() {
    [ -x /usr/lib/wine/wine ] || return 1
    if [ -r /proc/sys/fs/binfmt_misc/qemu-i386 ] &&
        grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-i386; then
        return 1 # 32-bit programs would run emulated
    fi
    /lib/ld-linux.so.2 --version >/dev/null 2>&1
}

wine_flavour() {
    if wine_native32; then
        echo 32
    elif [ -x /usr/lib/wine/wine64 ]; then
        echo 64
    else
        echo none
    fi
}

wine_setup() {
    case $1 in
    32)
        WINELOADER=/usr/lib/wine/wine
        WINESERVER=/usr/lib/wine/wineserver32
        ;;
    64)
        WINELOADER=/usr/lib/wine/wine64
        WINESERVER=/usr/lib/wine/wineserver64
        ;;
    *)
        echo "Wine cannot run Windows programs on this machine (flavour '$1')"
        exit 1
        ;;
    esac
    [ -x "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver
    WINEPREFIX="$2/prefix"
    WINEDEBUG=-all
    # No Mono or Gecko installer prompts, no menu entries.
    WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
    export WINELOADER WINESERVER WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
}
