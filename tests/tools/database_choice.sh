#!/bin/sh
# Which database the tools use and what they leave beside it: the database
# or user file named is the one used whatever user file lies in the
# program's folder; a tool that reads writes nothing beside the database
# and reads a database in a folder it cannot write to; every committed
# change is in the database file itself when a tool has ended.
#
#   database_choice.sh EXPORT SETTINGS IDENTITY HOTELDB SEED WORKDIR
set -u
. "$(dirname "$0")/expect.sh"
export_=$1 settings=$2 identity=$3 hoteldb=$4 seed=$5 work=$6
rm -rf "$work" && mkdir -p "$work/a" "$work/b" "$work/bin" "$work/ua" && cd "$work" || exit 1
"$hoteldb" --database a/hotel.db --seed "$seed" --user-file-folder ua >/dev/null || exit 1
# b: a hotel without any data, named by a user file in the program's folder.
"$hoteldb" --database b/hotel.db --user-file-folder bin >/dev/null || exit 1
cp "$export_" bin/tesvora-export

# The demo hotel's export, not the empty hotel's.
balanced='BR051114\.DAT: 0\.00 \(balances\)'
demo='accounting system esNavision'
expect 0 "$demo" -- bin/tesvora-export run --date 2014-11-05 --database a/hotel.db --out out1 --work .
expect 0 "$demo" -- bin/tesvora-export run --date 2014-11-05 --user-file ua/UserId.Sys --out out2 --work .
check "the demo hotel's journal was written" test -s out1/BR051114.DAT
check "the export wrote nothing beside the database" test "$(ls a)" = hotel.db

# A user file beside the database that no tool wrote stays as it is, and is
# not in the export's way.
printf '[Database]\r\nServerName=elsewhere\r\nDatabaseName=Hotel\r\n' > a/UserId.Sys
cp a/UserId.Sys own.Sys
expect 0 "$balanced" -- "$export_" run --date 2014-11-05 --database a/hotel.db --out out3 --work .
check "the other user file is unchanged" cmp -s a/UserId.Sys own.Sys
rm a/UserId.Sys
# A file that is no database: refused, nothing left beside it.
mkdir junk && echo "not a database" > junk/hotel.db
expect 1 'tesvora-export: ' -- "$export_" run --date 2014-11-05 --database junk/hotel.db --out out4 --work .
check "nothing was left beside a file that is no database" test "$(ls junk)" = hotel.db

# Reading leaves nothing beside the database, each tool on its own.
expect 0 '^out$' -- "$settings" get hsExportPathBookkeepingDay --database a/hotel.db
check "tesvora-settings get left nothing beside the database" test "$(ls a)" = hotel.db
expect 0 '^series' -- "$identity" list --database a/hotel.db
check "tesvora-identity list left nothing beside the database" test "$(ls a)" = hotel.db

# A written value is in the file alone once the tool has ended.
expect 0 'hsExportPathBookkeepingDay = day-out' -- \
    "$settings" set hsExportPathBookkeepingDay day-out --user 1 --database a/hotel.db
check "tesvora-settings set left nothing beside the database" test "$(ls a)" = hotel.db
mkdir copy && cp a/hotel.db copy/hotel.db
expect 0 '^day-out$' -- "$settings" get hsExportPathBookkeepingDay --database copy/hotel.db
expect 0 '^2$' -- "$identity" next FOLIOIDENTITY --auto-create --database a/hotel.db
check "tesvora-identity next left nothing beside the database" test "$(ls a)" = hotel.db
cp a/hotel.db copy/hotel.db
expect 0 '^3$' -- "$identity" next FOLIOIDENTITY --database copy/hotel.db

# A database in a folder the reader cannot write to (as a user without
# that right when the test runs as root).
as_reader() { "$@"; }
if [ "$(id -u)" -eq 0 ]; then
    if command -v setpriv >/dev/null; then
        as_reader() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
    else
        as_reader() { false; }
    fi
fi
mkdir locked && cp a/hotel.db locked/hotel.db && chmod 755 locked && chmod 644 locked/hotel.db
chmod a-w locked
chmod -R a+rX "$work"
expect 0 '^day-out$' -- as_reader "$settings" get hsExportPathBookkeepingDay --database locked/hotel.db
expect 0 "$balanced" -- as_reader "$export_" run --date 2014-11-05 --database locked/hotel.db --out /tmp/tesvora-locked-$$ --work /tmp
rm -rf /tmp/tesvora-locked-$$
check "reading a locked folder left nothing in it" test "$(ls locked)" = hotel.db
chmod u+w locked
finish
