#!/bin/sh
# tesvora-hoteldb --replace: a new database that cannot be completed leaves
# the old one as it was; a complete one replaces it.
#
#   hoteldb_replace.sh HOTELDB SETTINGS SEED WORKDIR
set -u
. "$(dirname "$0")/expect.sh"
hoteldb=$1 settings=$2 seed=$3 work=$4
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
"$hoteldb" --database hotel.db --seed "$seed" >/dev/null || exit 1
echo "INSERT INTO NoSuchTable VALUES (1);" > broken.sql

expect 1 'exists already.*--replace' -- "$hoteldb" --database hotel.db
expect 1 'broken.sql' -- "$hoteldb" --database hotel.db --seed broken.sql --replace
check "the old database is kept after a failed seed" test -f hotel.db
expect 0 '^4$' -- "$settings" get hsEconomySystem --database hotel.db
check "no half-made file is left" test "$(ls)" = "broken.sql
hotel.db"
expect 0 'created hotel.db' -- "$hoteldb" --database hotel.db --replace
expect 0 '^0$' -- "$settings" get hsEconomySystem --database hotel.db
finish
