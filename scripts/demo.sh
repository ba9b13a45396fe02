#!/usr/bin/env bash
# Sets up, builds and runs the demo export: the bookkeeping and invoice
# exports of data/demo/run.json through the export library, with the
# embedded SQLite hotel database (made from the schema and the demo seed on
# first run) answering the rounding-difference lookup. The export files land
# in build/demo/out, the daily log in build/demo/Logs.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# A build folder of its own, so that the test build's settings stay untouched.
cmake -S . -B build/demo-build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESVORA_WINDOWS_TEST=OFF -DTESVORA_TESTS=OFF -DTESVORA_BENCH=OFF >/dev/null
cmake --build build/demo-build --target tesvora-export
mkdir -p build/demo
build/demo-build/src/tools/tesvora-export/tesvora-export replay --run data/demo/run.json \
  --out build/demo/out --work build/demo "$@"
