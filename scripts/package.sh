#!/usr/bin/env bash
# Builds the release packages into build/packages:
#   tesvora-<version>-win32.zip          NavisionExport.dll (32-bit), a sample
#                                        UserId.Sys, the operator's guide
#   tesvora-<version>-linux-<arch>.tar.gz the command-line tools and
#   tesvora_<version>_<arch>.deb          libNavisionExport.so, with the schema,
#                                        the demo hotel and the guide
# (and a .sha256 beside each). It uses the tree that scripts/test.sh builds
# (build/native, with its nested 32-bit Windows build) and builds only what
# goes into the packages. See docs/operator-guide.md for what to do with them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset native -DTESVORA_WINDOWS_TEST=ON >/dev/null
cmake --build --preset native --target tesvora_package_contents
rm -rf build/packages
sh tests/package/make-packages.sh build/packages build/native build/native/windows
