#!/usr/bin/env bash
# Sets up, builds and runs every test: the native unit and integration
# tests, the ODBC tests against real data sources and the Windows DLL test
# under Wine (one ctest run), then the same tests under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
if [ -x scripts/odbc-setup.sh ]; then scripts/odbc-setup.sh; fi

cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native

if [ "${TESVORA_SKIP_SANITIZE:-0}" != "1" ]; then
  cmake --preset sanitize >/dev/null
  cmake --build --preset sanitize
  ctest --preset sanitize
fi
