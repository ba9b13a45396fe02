#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the Windows DLL
# test need. Safe to run again: it only asks apt for what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config python3 ccache
  g++-mingw-w64-i686 wine32:i386 wine
  g++-mingw-w64-x86-64-posix wine64
  qemu-user-static binfmt-support
  libsqlite3-dev sqlite3
  unixodbc-dev odbcinst tdsodbc libsqliteodbc odbc-postgresql postgresql
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev
  libcpp-httplib-dev chromium chromium-driver python3-selenium
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The product is a 32-bit DLL, and its Wine test needs 32-bit programs to
# run. A kernel without IA-32 emulation runs them only through a processor
# emulator registered with binfmt_misc (Debian registers none for i386 on
# amd64). The kernel forgets the registration on reboot, so every run checks
# it; tests/wine/wine-env.sh tells the tests what came of it.
i386_elf_magic='\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
i386_elf_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
binfmt=/proc/sys/fs/binfmt_misc
enable_i386_emulation() {
  if /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
    return 0 # runs natively, or already registered
  fi
  if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null; then
    echo "32-bit programs cannot run here and registering an emulator needs root:" \
      "the Wine test runs the 64-bit DLL"
    return 0
  fi
  if [ ! -e "$binfmt/register" ] &&
    ! $SUDO mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null; then
    echo "32-bit programs cannot run here and binfmt_misc cannot be mounted:" \
      "the Wine test runs the 64-bit DLL"
    return 0
  fi
  if [ -e "$binfmt/qemu-i386" ]; then
    echo 1 | $SUDO tee "$binfmt/qemu-i386" >/dev/null || true # registered, switched off
  elif [ -e /var/lib/binfmts/qemu-i386 ]; then
    $SUDO update-binfmts --enable qemu-i386 || true # known, forgotten by the kernel
  else
    $SUDO update-binfmts --package tesvora --install qemu-i386 /usr/bin/qemu-i386-static \
      --magic "$i386_elf_magic" --mask "$i386_elf_mask" --credentials no --fix-binary yes ||
      true
  fi
  if /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
    echo "Registered qemu-i386 with binfmt_misc: 32-bit programs (and 32-bit Wine) run emulated"
  else
    echo "32-bit programs do not run here, not even through qemu-i386:" \
      "the Wine test runs the 64-bit DLL"
  fi
}
enable_i386_emulation
