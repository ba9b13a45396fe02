#!/bin/sh
# Many workstations on one PostgreSQL hotel database at once: four
# tesvora-identity processes draw numbers from one series, two
# tesvora-settings processes write one setting (each change logged), two
# tesvora-export processes export the same day. Every number must come out
# once with no gap, every setting change must be logged once with the value
# it replaced, and both exports must write byte-identical files.
#
#   server_concurrency.sh SOURCE_DIR WORKDIR HOTELDB EXPORT SETTINGS IDENTITY
#
# The server's details come from build/odbc-test.env (scripts/odbc-setup.sh);
# without them the test says so and passes.
set -u
src=$1 work=$2 hoteldb=$3 export_tool=$4 settings_tool=$5 identity_tool=$6
draws=25   # numbers per drawing process
writes=6   # changes per writing process
rm -rf "$work" && mkdir -p "$work"

env_file=${TESVORA_ODBC_ENV:-$src/build/odbc-test.env}
# shellcheck disable=SC1090
[ -f "$env_file" ] && . "$env_file"
if [ -z "${TESVORA_PG_PORT:-}" ] || [ -z "${TESVORA_ODBC_PG_DRIVER:-}" ] || ! command -v psql >/dev/null; then
    echo "no PostgreSQL server (run scripts/odbc-setup.sh): skipped"
    exit 0
fi
database="tesvora_many_$$"
pg() { # SQL [DATABASE]
    PGPASSWORD=$TESVORA_PG_PASSWORD psql -h "$TESVORA_PG_HOST" -p "$TESVORA_PG_PORT" \
        -U "$TESVORA_PG_USER" -d "${2:-$TESVORA_PG_DATABASE}" -qtAX -v ON_ERROR_STOP=1 -c "$1"
}
pg "CREATE DATABASE $database" || exit 1
trap 'pg "DROP DATABASE IF EXISTS $database" >/dev/null 2>&1' EXIT
user_file="$work/UserId.Sys"
(umask 077 && printf '%s\n' "[Database]" "ServerName=$TESVORA_PG_HOST" "DatabaseName=$database" \
    "UserName=$TESVORA_PG_USER" "PassWord=$TESVORA_PG_PASSWORD" "" "[DbClient]" "Driver=odbc" \
    "OdbcDriver=$TESVORA_ODBC_PG_DRIVER" "Port=$TESVORA_PG_PORT" >"$user_file")
db="--user-file $user_file"
"$hoteldb" $db --seed "$src/data/demo/hotel" >/dev/null || exit 1
"$identity_tool" create BILLIDENTITY --hotel 1 --start 1000 $db >/dev/null || exit 1
initial=$("$settings_tool" get hsHotelName $db) || exit 1

pids=""
for i in 1 2 3 4; do
    "$identity_tool" next BILLIDENTITY --hotel 1 --count "$draws" $db \
        >"$work/numbers.$i" 2>"$work/errors.numbers.$i" &
    pids="$pids $!"
done
for w in 1 2; do
    (
        k=1
        while [ "$k" -le "$writes" ]; do
            "$settings_tool" set hsHotelName "Writer$w-$k" --user "$w" $db >/dev/null || exit 1
            k=$((k + 1))
        done
    ) 2>"$work/errors.settings.$w" &
    pids="$pids $!"
done
for e in 1 2; do
    "$export_tool" run --date 2014-11-05 $db --out "$work/export$e/out" --work "$work/export$e" \
        >"$work/report.$e" 2>"$work/errors.export.$e" &
    pids="$pids $!"
done
failed=0
for pid in $pids; do
    wait "$pid" || failed=$((failed + 1))
done
failures=0
fail() {
    printf 'FAIL: %s\n' "$*" >&2
    failures=$((failures + 1))
}
[ "$failed" -eq 0 ] || { fail "$failed of 8 processes failed:"; cat "$work"/errors.* >&2; }

# Every number once, no gap.
cat "$work"/numbers.* | sort -n >"$work/all"
expected=$(seq 1001 $((1000 + 4 * draws)))
[ "$(cat "$work/all")" = "$expected" ] ||
    fail "the numbers drawn are not 1001..$((1000 + 4 * draws)) once each: $(uniq -d "$work/all" | head -5)"

# Every change logged once with the value it replaced: the old values are
# the first value and every written value but the last one standing.
final=$("$settings_tool" get hsHotelName $db)
logged=$(pg "SELECT l.oldkeyvalue FROM dbo.hotelsetuplog l JOIN dbo.hotelsetup s ON
                    s.hotelsetupnumber = l.hotelsetupnumber WHERE s.searchkey = 'HotelName'
             ORDER BY l.oldkeyvalue" "$database" | sort)
wanted=$({
    echo "$initial"
    for w in 1 2; do for k in $(seq 1 "$writes"); do echo "Writer$w-$k"; done; done
} | grep -vx -- "$final" | sort)
[ "$logged" = "$wanted" ] || fail "the change log holds
$logged
expected
$wanted"
case "$final" in Writer[12]-"$writes") ;; *) fail "the last value standing is $final" ;; esac

# Both exports wrote the same files.
for f in BR051114.DAT DB051114.DAT; do
    [ -s "$work/export1/out/$f" ] || fail "export 1 wrote no $f"
    cmp -s "$work/export1/out/$f" "$work/export2/out/$f" || fail "the exports' $f differ"
done

[ "$failures" -eq 0 ] || exit 1
echo "8 processes on one PostgreSQL database: $((4 * draws)) numbers once each," \
    "$((2 * writes)) changes logged, identical exports"
