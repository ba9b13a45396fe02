#!/usr/bin/env bash
# Sets up, builds and runs the demo export: the night audit's export of
# 5 November 2014 from the embedded SQLite hotel database, made afresh from
# the schema and the demo seed folder data/demo/hotel (accounts, settings,
# guests, postings and invoices). The export objects come from the hotel
# settings, the journal from the day's postings (with the rounding
# difference posted at its footer), the debtor file from the day's
# invoices. The export files land in build/demo/out, the daily log in
# build/demo/Logs. Extra arguments go to tesvora-export run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# A build folder of its own, so that the test build's settings stay untouched.
cmake -S . -B build/demo-build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESVORA_WINDOWS_TEST=OFF -DTESVORA_TESTS=OFF -DTESVORA_BENCH=OFF >/dev/null
cmake --build build/demo-build --target tesvora-export tesvora-hoteldb
mkdir -p build/demo
build/demo-build/src/tools/hoteldb/tesvora-hoteldb --database build/demo/hotel.db \
  --seed data/demo/hotel --replace
build/demo-build/src/tools/tesvora-export/tesvora-export run --date 2014-11-05 \
  --database build/demo/hotel.db --out build/demo/out --work build/demo "$@"
