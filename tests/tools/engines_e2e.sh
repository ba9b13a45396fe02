#!/bin/sh
# The command-line tools end to end on both engines from one table of
# cases: the embedded database (--database FILE) and a PostgreSQL server
# reached through ODBC (--user-file FILE, the user file written as the
# operator's guide shows it). Every case must give its expected exit code
# and output on each engine, and the same output on both; the day's export
# must give byte-identical files.
#
#   engines_e2e.sh SOURCE_DIR WORKDIR HOTELDB EXPORT SETTINGS IDENTITY
#
# (the last four: the programs tesvora-hoteldb, tesvora-export,
# tesvora-settings and tesvora-identity). The server's details come from build/odbc-test.env
# (scripts/odbc-setup.sh); without them only the embedded engine runs and a
# line says so.
set -u
src=$1 work=$2
hoteldb=$3 export_tool=$4 settings_tool=$5 identity_tool=$6
program() {
    case "$1" in
    tesvora-export) echo "$export_tool" ;;
    tesvora-settings) echo "$settings_tool" ;;
    tesvora-identity) echo "$identity_tool" ;;
    esac
}
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() {
    printf 'FAIL: %s\n' "$*" >&2
    failures=$((failures + 1))
}

# --- the engines -------------------------------------------------------------

"$hoteldb" --database "$work/hotel.db" --seed "$src/data/demo/hotel" >/dev/null ||
    { echo "cannot make the embedded database" >&2; exit 1; }
engines="embedded"
embedded_db="--database $work/hotel.db"

env_file=${TESVORA_ODBC_ENV:-$src/build/odbc-test.env}
if [ -f "$env_file" ]; then
    # shellcheck disable=SC1090
    . "$env_file"
fi
server_db=""
pg_database="tesvora_e2e_$$"
psql_run() { # SQL [DATABASE]
    PGPASSWORD=$TESVORA_PG_PASSWORD psql -h "$TESVORA_PG_HOST" -p "$TESVORA_PG_PORT" \
        -U "$TESVORA_PG_USER" -d "${2:-$TESVORA_PG_DATABASE}" -qtAX -v ON_ERROR_STOP=1 -c "$1"
}
if [ -n "${TESVORA_PG_PORT:-}" ] && [ -n "${TESVORA_ODBC_PG_DRIVER:-}" ] && command -v psql >/dev/null; then
    psql_run "CREATE DATABASE $pg_database" || exit 1
    trap 'psql_run "DROP DATABASE IF EXISTS $pg_database" >/dev/null 2>&1' EXIT
    # The user file of the operator's guide, its placeholders filled in.
    mkdir -p "$work/server"
    (umask 077 && sed -n '/^<!-- postgresql-user-file -->$/,/^```$/p' "$src/docs/operator-guide.md" |
        sed '1,2d;$d' |
        sed -e "s|^ServerName=.*|ServerName=$TESVORA_PG_HOST|" \
            -e "s|^DatabaseName=.*|DatabaseName=$pg_database|" \
            -e "s|^UserName=.*|UserName=$TESVORA_PG_USER|" \
            -e "s|^PassWord=.*|PassWord=$TESVORA_PG_PASSWORD|" \
            -e "s|^OdbcDriver=.*|OdbcDriver=$TESVORA_ODBC_PG_DRIVER|" \
            -e "s|^Port=.*|Port=$TESVORA_PG_PORT|" >"$work/server/UserId.Sys")
    grep -q '^\[DbClient\]' "$work/server/UserId.Sys" || fail "the guide has no PostgreSQL user file"
    out=$("$hoteldb" --user-file "$work/server/UserId.Sys" --seed "$src/data/demo/hotel" 2>&1)
    if [ $? -ne 0 ]; then
        echo "$out" >&2
        exit 1
    fi
    case "$out" in *"$TESVORA_PG_PASSWORD"*) fail "tesvora-hoteldb printed the password" ;; esac
    out=$("$hoteldb" --user-file "$work/server/UserId.Sys" --seed "$src/data/demo/hotel" 2>&1)
    [ $? -eq 1 ] && printf '%s' "$out" | grep -q 'give --replace' ||
        fail "a second tesvora-hoteldb on the filled database was not refused: $out"
    engines="embedded server"
    server_db="--user-file $work/server/UserId.Sys"
else
    echo "no PostgreSQL server (run scripts/odbc-setup.sh): the server engine is skipped"
fi

# --- the table of cases ------------------------------------------------------
# EXIT|PATTERN|TOOL ARGS (@DB@ stands for the engine's database option).
# PATTERN: a grep -E pattern that one line of the output must match.
cases='0|^Hotel Tesvora Demo$|tesvora-settings get hsHotelName @DB@
0|^hsHotelName = HotelOnBothEngines$|tesvora-settings set hsHotelName HotelOnBothEngines @DB@ --user 1
0|^HotelOnBothEngines$|tesvora-settings get hsHotelName @DB@
1|Unknown setting|tesvora-settings get NoSuchSetting @DB@
0|HotelName	HotelOnBothEngines|tesvora-settings search HotelName @DB@
3|^no$|tesvora-identity exists BILLIDENTITY --hotel 1 @DB@
0|the next number is 1001|tesvora-identity create idtBill --hotel 1 --start 1000 @DB@
0|^1003$|tesvora-identity next BILLIDENTITY --hotel 1 --count 3 @DB@
0|^1004$|tesvora-identity next billidentity --hotel 1 @DB@
1|exists already|tesvora-identity create BILLIDENTITY --hotel 1 @DB@
0|^BILLIDENTITY	1	-1	1004	|tesvora-identity list @DB@
0|BR051114.DAT: 0.00 \(balances\)|tesvora-export run --date 2014-11-05 @DB@ --out @WORK@/out --work @WORK@'

# Each case on each engine; its output (work folders and times taken out)
# is kept for the comparison of the engines.
for engine in $engines; do
    mkdir -p "$work/$engine"
    db=$embedded_db
    [ "$engine" = server ] && db=$server_db
    n=0
    while IFS='|' read -r code pattern command; do
        n=$((n + 1))
        args=$(printf '%s' "$command" | sed -e "s|@DB@|$db|" -e "s|@WORK@|$work/$engine|g")
        tool=${args%% *}
        rest=${args#* }
        # shellcheck disable=SC2086
        out=$("$(program "$tool")" $rest 2>&1)
        got=$?
        printf '%s\n' "$out" | tr '\\' / | sed "s|$work/$engine|WORK|g" | grep -v '^  - [0-9][0-9]:' |
            grep -v '^hotel database: \|^user file: ' >"$work/$engine/case$n.txt"
        if [ "$got" -ne "$code" ] || ! printf '%s\n' "$out" | grep -Eq -- "$pattern"; then
            fail "$engine: $tool $rest: exit $got (expected $code), output:"
            printf '%s\n' "$out" >&2
        fi
        case "$out" in *"${TESVORA_PG_PASSWORD:-no password}"*) fail "$engine: $tool printed the password" ;; esac
    done <<EOF
$cases
EOF
done

# --- the same answers and files on both engines -----------------------------

if [ "$engines" = "embedded server" ]; then
    for f in "$work"/embedded/case*.txt; do
        cmp -s "$f" "$work/server/${f##*/}" ||
            fail "the engines answer ${f##*/} differently: $(diff "$f" "$work/server/${f##*/}")"
    done
    for f in BR051114.DAT DB051114.DAT; do
        cmp "$work/embedded/out/$f" "$work/server/out/$f" || fail "the export file $f differs"
    done
    # The settings change is logged once, with the value it replaced.
    embedded_log=$(sqlite3 "$work/hotel.db" \
        "SELECT HotelSetupNumber, LogNumber, OldKeyValue FROM HotelSetupLog" 2>&1)
    server_log=$(psql_run "SELECT hotelsetupnumber, lognumber, oldkeyvalue FROM dbo.hotelsetuplog" \
        "$pg_database" 2>&1)
    [ "$embedded_log" = "3|1|Hotel Tesvora Demo" ] || fail "embedded change log: $embedded_log"
    [ "$server_log" = "$embedded_log" ] || fail "server change log: $server_log"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "all cases passed on: $engines"
