#!/usr/bin/env bash
# Sets up, builds and runs the demo export: a bookkeeping and an invoice
# export from data/demo/run.json against the embedded hotel database; the
# export files land in build/demo/out.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset native -DTESVORA_WINDOWS_TEST=OFF -DTESVORA_TESTS=OFF -DTESVORA_BENCH=OFF >/dev/null
cmake --build --preset native --target tesvora-export
mkdir -p build/demo
build/native/src/tools/tesvora-export --run data/demo/run.json --out build/demo/out --work build/demo "$@"
