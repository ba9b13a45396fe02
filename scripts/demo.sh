#!/usr/bin/env bash
# Sets up, builds and runs the demo export: the night audit's export of
# 5 November 2014 from the embedded SQLite hotel database, made afresh from
# the schema and the demo seed folder data/demo/hotel (accounts, settings,
# guests, postings and invoices). The export objects come from the hotel
# settings, the journal from the day's postings (with the rounding
# difference posted at its footer), the debtor file from the day's
# invoices. The export files land in build/demo/out, the daily log in
# build/demo/Logs. Extra arguments go to tesvora-export run.
#
#   scripts/demo.sh --server         the same demo on a PostgreSQL server:
#       starts a server on 127.0.0.1 (its cluster in $TESVORA_DEMO_PG_DIR,
#       default ${TMPDIR:-/tmp}/tesvora-demo-pg), makes the demo hotel in its
#       database tesvora_demo and exports the same day into
#       build/demo/server/out, whose files must be byte-identical to the
#       embedded demo's. It prints the user file it wrote ("user file:
#       PATH"), which the other tools take with --user-file PATH, and leaves
#       the server running.
#   scripts/demo.sh --server --stop  stops that server.
set -euo pipefail
cd "$(dirname "$0")/.."

SERVER=0
if [ "${1:-}" = "--server" ]; then
  SERVER=1
  shift
  if [ "${1:-}" = "--stop" ]; then
    TESVORA_PG_DIR="${TESVORA_DEMO_PG_DIR:-${TMPDIR:-/tmp}/tesvora-demo-pg}" \
      TESVORA_ODBC_ENV="$PWD/build/demo/server.env" scripts/odbc-setup.sh --stop
    exit 0
  fi
fi

scripts/install-deps.sh
# A build folder of its own, so that the test build's settings stay untouched.
cmake -S . -B build/demo-build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESVORA_WINDOWS_TEST=OFF -DTESVORA_TESTS=OFF -DTESVORA_BENCH=OFF >/dev/null
cmake --build build/demo-build --target tesvora-export tesvora-hoteldb tesvora-settings \
  tesvora-identity
mkdir -p build/demo
build/demo-build/src/tools/hoteldb/tesvora-hoteldb --database build/demo/hotel.db \
  --seed data/demo/hotel --replace
if [ "$SERVER" = 0 ]; then
  build/demo-build/src/tools/tesvora-export/tesvora-export run --date 2014-11-05 \
    --database build/demo/hotel.db --out build/demo/out --work build/demo "$@"
  exit 0
fi

# --- the server demo ----------------------------------------------------------
# The embedded demo's files, to compare with.
build/demo-build/src/tools/tesvora-export/tesvora-export run --date 2014-11-05 \
  --database build/demo/hotel.db --out build/demo/out --work build/demo "$@" >/dev/null
export TESVORA_PG_DIR="${TESVORA_DEMO_PG_DIR:-${TMPDIR:-/tmp}/tesvora-demo-pg}"
export TESVORA_ODBC_ENV="$PWD/build/demo/server.env"
scripts/odbc-setup.sh >/dev/null
# shellcheck disable=SC1090
. "$TESVORA_ODBC_ENV"
if [ -z "${TESVORA_PG_PORT:-}" ]; then
  echo "demo: no PostgreSQL server could be started (packages postgresql, odbc-postgresql)" >&2
  exit 1
fi
pg() {
  PGPASSWORD="$TESVORA_PG_PASSWORD" psql -h "$TESVORA_PG_HOST" -p "$TESVORA_PG_PORT" \
    -U "$TESVORA_PG_USER" -d "$TESVORA_PG_DATABASE" -qtAX -v ON_ERROR_STOP=1 -c "$1"
}
pg "DROP DATABASE IF EXISTS tesvora_demo" 2>/dev/null
pg "CREATE DATABASE tesvora_demo"
mkdir -p build/demo/server
USER_FILE="$PWD/build/demo/server/UserId.Sys"
(
  umask 077
  cat >"$USER_FILE" <<USERFILE
[Database]
ServerName=$TESVORA_PG_HOST
DatabaseName=tesvora_demo
UserName=$TESVORA_PG_USER
PassWord=$TESVORA_PG_PASSWORD

[DbClient]
Driver=odbc
OdbcDriver=$TESVORA_ODBC_PG_DRIVER
Port=$TESVORA_PG_PORT
USERFILE
)
build/demo-build/src/tools/hoteldb/tesvora-hoteldb --user-file "$USER_FILE" --seed data/demo/hotel
rm -rf build/demo/server/out
build/demo-build/src/tools/tesvora-export/tesvora-export run --date 2014-11-05 \
  --user-file "$USER_FILE" --out build/demo/server/out --work build/demo/server "$@"
for file in build/demo/out/*.DAT; do
  if cmp -s "$file" "build/demo/server/out/$(basename "$file")"; then
    echo "same as the embedded demo: $(basename "$file")"
  else
    echo "demo: build/demo/server/out/$(basename "$file") differs from the embedded demo's" >&2
    exit 1
  fi
done
echo "user file: $USER_FILE"
echo "The server keeps running for the other tools (--user-file $USER_FILE);"
echo "stop it with: scripts/demo.sh --server --stop"
