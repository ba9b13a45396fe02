#!/usr/bin/env bash
# Sets up, builds and runs every test: the native unit and integration
# tests, the ODBC tests against real data sources, the Windows DLL test and
# the unit suites cross-built for Windows under Wine (one ctest run; the
# Wine flavour that this machine runs, wine.<suite>, in parallel with the rest). With --sanitize the same tests run once more
# under AddressSanitizer and UBSan (a second full build: run it before every
# push; CI leaves it out to stay within its time on two cores).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
if [ -x scripts/odbc-setup.sh ]; then scripts/odbc-setup.sh; fi

cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native

if [ "${1:-}" = "--sanitize" ]; then
  cmake --preset sanitize >/dev/null
  cmake --build --preset sanitize
  ctest --preset sanitize
fi
