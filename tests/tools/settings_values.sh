#!/bin/sh
# tesvora-settings set on the demo hotel: values the readers cannot use,
# hotels and users that do not exist, a write without a user, and what the
# messages tell the user to do. Nothing refused reaches the database.
#
#   settings_values.sh SETTINGS HOTELDB SEED WORKDIR
set -u
. "$(dirname "$0")/expect.sh"
settings=$1 hoteldb=$2 seed=$3 work=$4
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
"$hoteldb" --database hotel.db --seed "$seed" >/dev/null || exit 1
db="--database hotel.db"

# Values out of range or outside the setting's values.
expect 1 "'1e308' cannot be stored in hsVATValue1: it takes a VAT rate from 0 to 100 percent" \
    -- "$settings" set hsVATValue1 1e308 --user 1 $db
expect 1 "'260' cannot be stored in hsEconomySystem: it takes the number of an accounting system from 0 to 27" \
    -- "$settings" set hsEconomySystem 260 --user 1 $db
expect 1 "'-1' cannot be stored in hsEconomySystem" -- "$settings" set hsEconomySystem -1 --user 1 $db
expect 1 "'0' cannot be stored in hsExportDecimalSeparator: it takes 1 \(the regional setting\), 2 \(a point\) or 3 \(a comma\)" \
    -- "$settings" set hsExportDecimalSeparator 0 --user 1 $db
expect 1 "'nan' cannot be stored in hsVATValue2" -- "$settings" set hsVATValue2 nan --user 1 $db
expect 1 "'twelve' cannot be stored in hsHotelID: it takes a whole number" \
    -- "$settings" set hsHotelID twelve --user 1 $db
# Unknown hotels and users, and a write without a user.
expect 1 'There is no user with id number 999 in this database \(give --user' \
    -- "$settings" set hsExportPathBookkeepingDay x --user 999 $db
expect 1 'There is no hotel with customer number 999 in this database' \
    -- "$settings" set hsInterface_CounsumptionImport_Name x --hotel 999 --user 1 $db
expect 1 'Give --user with the id number of the user the change is logged under' \
    -- "$settings" set hsExportPathBookkeepingDay x $db
expect 0 '^4$' -- "$settings" get hsEconomySystem $db
expect 0 '^out$' -- "$settings" get hsExportPathBookkeepingDay $db

# Both decimal separators, stored as the readers read them.
expect 0 '^hsVATValue1 = 12[.,]50?$' -- "$settings" set hsVATValue1 "12,50" --user 1 $db
expect 0 '^12[.,]5' -- "$settings" get hsVATValue1 $db
expect 0 '^hsVATValue1 = 25([.,]00?)?$' -- "$settings" set hsVATValue1 25.00 --user 1 $db
expect 0 '^hsEconomySystem = 27$' -- "$settings" set hsEconomySystem 27 --user 1 $db

# search: a heading, and settings never stored listed with their defaults.
expect 0 '^number	key	value	label	page$' -- "$settings" search ExportPath $db
expect 0 '^-	ExportPathProjectDay	' -- "$settings" search ExportPath $db
# list: every member but the placeholder that only holds the first place.
listed=$("$settings" list $db 2>&1)
check "tesvora-settings list shows the placeholder member" \
    test -z "$(printf '%s\n' "$listed" | grep '^hsDUMMYdoNOTuse')"
check "tesvora-settings list leaves out hsHotelID" \
    test -n "$(printf '%s\n' "$listed" | grep '^hsHotelID	')"
# Without a database, the user is told which options name one.
expect 1 '^tesvora-settings: No database: give --database FILE or --user-file FILE$' \
    -- "$settings" get hsHotelID
finish
