#!/usr/bin/env bash
# Prepares the real ODBC data sources that the database client tests use.
# Safe to run again: what is already in place is kept.
#
#  1. Registers three ODBC drivers in /etc/odbcinst.ini under names of our
#     own, with full library paths (the packages' own entries name bare
#     library files that the driver manager does not always find):
#       [Tesvora SQLite3]     libsqlite3odbc.so     (package libsqliteodbc)
#       [Tesvora PostgreSQL]  psqlodbcw.so          (package odbc-postgresql)
#       [Tesvora FreeTDS]     libtdsodbc.so         (package tdsodbc)
#     (without root or password-less sudo nothing is registered and the
#     tests name the libraries by their paths instead)
#  2. Starts a throwaway PostgreSQL server on 127.0.0.1 on a free port, its
#     cluster in $TESVORA_PG_DIR (default ${TMPDIR:-/tmp}/tesvora-odbc-pg),
#     run as the postgres user when this script runs as root, and creates the
#     role and database tesvora_test (the role may create roles and databases: a test
#     checks passwords that carry connection-string characters).
#  3. Writes the connection details to build/odbc-test.env (shell syntax,
#     mode 0600), which the tests read:
#       TESVORA_ODBC_SQLITE_DRIVER, TESVORA_ODBC_PG_DRIVER,
#       TESVORA_ODBC_FREETDS_DRIVER, TESVORA_PG_HOST, TESVORA_PG_PORT,
#       TESVORA_PG_DATABASE, TESVORA_PG_USER, TESVORA_PG_PASSWORD
#     The tests take a variable from their environment first, then from this
#     file ($TESVORA_ODBC_ENV names another file). Without the PostgreSQL
#     entries the PostgreSQL tests skip with a message.
#
# Stop the server with: scripts/odbc-setup.sh --stop
set -euo pipefail
cd "$(dirname "$0")/.."

ENV_FILE="${TESVORA_ODBC_ENV:-$PWD/build/odbc-test.env}"
PG_DIR="${TESVORA_PG_DIR:-${TMPDIR:-/tmp}/tesvora-odbc-pg}"
PG_DB=tesvora_test
PG_ROLE=tesvora_test

# Root writes /etc/odbcinst.ini itself; others through sudo when it needs
# no password. Without either, the tests name the driver libraries by path.
CAN_REGISTER=1
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then SUDO="sudo -n"; else CAN_REGISTER=0; fi
fi

log() { echo "odbc-setup: $*"; }

# --- drivers ---------------------------------------------------------------

find_lib() {
  local name="$1" dir
  for dir in /usr/lib/x86_64-linux-gnu/odbc /usr/lib/x86_64-linux-gnu /usr/lib/odbc /usr/lib64 /usr/lib \
             /usr/lib/aarch64-linux-gnu/odbc /usr/lib/aarch64-linux-gnu; do
    if [ -f "$dir/$name" ]; then echo "$dir/$name"; return 0; fi
  done
  return 1
}

# Prints the name the tests use: the registered name, or the library path.
register_driver() {
  local name="$1" lib="$2" description="$3" ini=/etc/odbcinst.ini tmp
  if [ "$CAN_REGISTER" = 0 ]; then
    log "cannot write $ini (not root, no sudo): $name used by its library path" >&2
    echo "$lib"
    return 0
  fi
  tmp="$(mktemp)"
  if [ -f "$ini" ]; then
    # Drop an earlier entry of ours, keep everything else unchanged.
    awk -v section="[$name]" '
      /^\[/ { skip = ($0 == section) }
      !skip { print }' "$ini" >"$tmp"
  fi
  printf '\n[%s]\nDescription=%s\nDriver=%s\nSetup=%s\nUsageCount=1\n' \
    "$name" "$description" "$lib" "$lib" >>"$tmp"
  # Squeeze the blank lines that repeated runs would pile up.
  cat -s "$tmp" | $SUDO tee "$ini" >/dev/null
  rm -f "$tmp"
  echo "$name"
}

register_drivers() {
  local lib
  if lib="$(find_lib libsqlite3odbc.so)"; then
    SQLITE_DRIVER="$(register_driver "Tesvora SQLite3" "$lib" "SQLite3 ODBC driver")"
  else
    log "libsqlite3odbc.so not found (package libsqliteodbc): SQLite ODBC tests will skip"
  fi
  if lib="$(find_lib psqlodbcw.so)"; then
    PG_DRIVER="$(register_driver "Tesvora PostgreSQL" "$lib" "PostgreSQL ODBC driver (Unicode)")"
  else
    log "psqlodbcw.so not found (package odbc-postgresql): PostgreSQL ODBC tests will skip"
  fi
  if lib="$(find_lib libtdsodbc.so)"; then
    FREETDS_DRIVER="$(register_driver "Tesvora FreeTDS" "$lib" "FreeTDS ODBC driver (SQL Server)")"
  else
    log "libtdsodbc.so not found (package tdsodbc): SQL Server address tests will skip"
  fi
}

# --- PostgreSQL --------------------------------------------------------------

pg_bin() {
  local dir
  for dir in /usr/lib/postgresql/*/bin; do
    if [ -x "$dir/pg_ctl" ]; then PG_BIN="$dir"; return 0; fi
  done
  command -v pg_ctl >/dev/null && PG_BIN="$(dirname "$(command -v pg_ctl)")" && return 0
  return 1
}

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

pg_running() {
  [ -f "$PG_DIR/data/postmaster.pid" ] && as_pg "$PG_BIN/pg_ctl" -D "$PG_DIR/data" status >/dev/null 2>&1
}

pg_sql() {
  as_pg "$PG_BIN/psql" -h "$PG_DIR" -p "$PG_PORT" -U postgres -d "${2:-postgres}" -qtA -v ON_ERROR_STOP=1 -c "$1"
}

start_postgres() {
  if ! pg_bin; then
    log "PostgreSQL server programs not found (package postgresql): PostgreSQL ODBC tests will skip"
    return 1
  fi
  if [ ! -f "$PG_DIR/data/PG_VERSION" ]; then
    rm -rf "$PG_DIR"
    mkdir -p "$PG_DIR"
    if [ "$(id -u)" -eq 0 ]; then chown postgres: "$PG_DIR"; fi
    chmod 0700 "$PG_DIR"
    as_pg "$PG_BIN/initdb" -D "$PG_DIR/data" -U postgres --auth-local=trust \
      --auth-host=scram-sha-256 -E UTF8 --locale=C >"$PG_DIR/initdb.log" 2>&1 || {
      cat "$PG_DIR/initdb.log" >&2
      return 1
    }
  fi
  if pg_running; then
    PG_PORT="$(sed -n 4p "$PG_DIR/data/postmaster.pid")"
    log "PostgreSQL already running on 127.0.0.1:$PG_PORT"
  else
    PG_PORT=55432
    while ! port_free "$PG_PORT"; do PG_PORT=$((PG_PORT + 1)); done
    as_pg "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -t 60 \
      -o "-p $PG_PORT -k $PG_DIR -c listen_addresses=127.0.0.1" start >/dev/null || {
      cat "$PG_DIR/server.log" >&2
      return 1
    }
    log "PostgreSQL started on 127.0.0.1:$PG_PORT (cluster $PG_DIR)"
  fi
  # The role's password is made once and kept beside the cluster.
  if [ ! -s "$PG_DIR/role-password" ]; then
    as_pg sh -c "umask 077; tr -dc 'A-Za-z0-9' </dev/urandom | head -c 24 >'$PG_DIR/role-password'"
  fi
  PG_PASSWORD="$(as_pg cat "$PG_DIR/role-password")"
  if [ "$(pg_sql "SELECT count(*) FROM pg_roles WHERE rolname = '$PG_ROLE'")" = "0" ]; then
    pg_sql "CREATE ROLE $PG_ROLE LOGIN CREATEROLE CREATEDB PASSWORD '$PG_PASSWORD'"
  else
    pg_sql "ALTER ROLE $PG_ROLE LOGIN CREATEROLE CREATEDB PASSWORD '$PG_PASSWORD'"
  fi
  if [ "$(pg_sql "SELECT count(*) FROM pg_database WHERE datname = '$PG_DB'")" = "0" ]; then
    pg_sql "CREATE DATABASE $PG_DB OWNER $PG_ROLE"
  fi
  return 0
}

stop_postgres() {
  if pg_bin && pg_running; then
    as_pg "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m fast stop >/dev/null
    log "PostgreSQL stopped"
  fi
}

# --- main --------------------------------------------------------------------

if [ "${1:-}" = "--stop" ]; then
  stop_postgres
  exit 0
fi

SQLITE_DRIVER="" PG_DRIVER="" FREETDS_DRIVER=""
register_drivers

PG_OK=0
if [ -n "$PG_DRIVER" ] && start_postgres; then PG_OK=1; fi

mkdir -p "$(dirname "$ENV_FILE")"
(
  umask 077
  {
    echo "# Written by scripts/odbc-setup.sh; read by the database client tests."
    echo "TESVORA_ODBC_SQLITE_DRIVER='$SQLITE_DRIVER'"
    echo "TESVORA_ODBC_PG_DRIVER='$PG_DRIVER'"
    echo "TESVORA_ODBC_FREETDS_DRIVER='$FREETDS_DRIVER'"
    if [ "$PG_OK" = 1 ]; then
      echo "TESVORA_PG_HOST='127.0.0.1'"
      echo "TESVORA_PG_PORT='$PG_PORT'"
      echo "TESVORA_PG_DATABASE='$PG_DB'"
      echo "TESVORA_PG_USER='$PG_ROLE'"
      echo "TESVORA_PG_PASSWORD='$PG_PASSWORD'"
    fi
  } >"$ENV_FILE.tmp"
  mv "$ENV_FILE.tmp" "$ENV_FILE"
)
log "connection details in $ENV_FILE"
