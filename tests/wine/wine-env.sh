# Sourced by the Wine test scripts.
#   wine_run32              prints how this machine runs 32-bit programs:
#                           native, emulated (through the qemu-i386
#                           emulator registered with binfmt_misc) or no
#   wine_why_no32           prints why 32-bit programs cannot run here
#   wine_flavour [dll]      prints the Wine flavour that runs the unit suites:
#                           32 where 32-bit code runs natively, 64 where it
#                           does not (the 64-bit build is as good a test of
#                           them and much faster than an emulated one), none
#                           without Wine. With "dll": the flavour that runs
#                           the DLL test, 32 wherever 32-bit programs run at
#                           all, since the 32-bit DLL is the product
#   wine_setup <flavour> <work dir>
#                           exports the loader, server and prefix for it
#
# A kernel with IA-32 emulation switched off cannot start 32-bit Wine by
# itself (every 32-bit ELF program fails with "Exec format error");
# scripts/install-deps.sh registers a processor emulator for such programs
# where it can, and 32-bit Wine then starts through it.

wine_binfmt_i386=/proc/sys/fs/binfmt_misc/qemu-i386

wine_emulated32() {
    [ -r "$wine_binfmt_i386" ] && grep -qx enabled "$wine_binfmt_i386"
}

wine_run32() {
    if [ ! -x /usr/lib/wine/wine ] || ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
        echo no
    elif wine_emulated32; then
        echo emulated
    else
        echo native
    fi
}

wine_why_no32() {
    if [ ! -x /usr/lib/wine/wine ]; then
        echo "32-bit Wine (package wine32:i386) is not installed"
    elif [ ! -x /lib/ld-linux.so.2 ]; then
        echo "the 32-bit C library (package libc6:i386) is not installed"
    elif [ ! -w /proc/sys/fs/binfmt_misc/register ] && [ ! -e "$wine_binfmt_i386" ]; then
        echo "the kernel runs no 32-bit code and binfmt_misc is not mounted, so no emulator" \
            "can be registered for it (scripts/install-deps.sh does so as root)"
    elif [ -e "$wine_binfmt_i386" ]; then
        echo "the kernel runs no 32-bit code and the qemu-i386 emulator registered for it" \
            "does not start them"
    else
        echo "the kernel runs no 32-bit code and no emulator is registered for it" \
            "(scripts/install-deps.sh registers qemu-i386 as root)"
    fi
}

wine_flavour() {
    run32=$(wine_run32)
    if [ "$run32" = native ] || { [ "${1:-}" = dll ] && [ "$run32" = emulated ]; }; then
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
        # Where 32-bit code runs emulated, the 32-bit host runs in the 64-bit
        # prefix (as a 32-bit program on 64-bit Windows) with its native
        # server: a prefix of its own, made emulated, would take many
        # minutes more.
        if wine_emulated32 && [ -x /usr/lib/wine/wineserver64 ]; then
            WINESERVER=/usr/lib/wine/wineserver64
        fi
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
