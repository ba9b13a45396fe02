#!/bin/sh
# Every tool's answer to a command line it cannot run with: exit status 2
# and a message pointing at --help; --help and --version still exit 0.
#
#   usage_status.sh EXPORT SETTINGS IDENTITY HOTELDB SCHEMADUMP
set -u
. "$(dirname "$0")/expect.sh"
export_=$1 settings=$2 identity=$3 hoteldb=$4 schemadump=$5

for tool in "$export_" "$settings" "$identity" "$hoteldb" "$schemadump"; do
    expect 2 'Run with --help for more information' -- "$tool" --no-such-option
    expect 0 'Usage:' -- "$tool" --help
    expect 0 '^tesvora-[a-z]+ [0-9]+\.[0-9]+\.[0-9]+' -- "$tool" --version
done
# A missing subcommand, a missing argument, a value of the wrong form, two
# options that exclude each other.
expect 2 'A subcommand is required' -- "$export_"
expect 2 'date is required' -- "$export_" run --database hotel.db
expect 2 'excludes' -- "$export_" run --date 2014-11-05 --database a.db --user-file UserId.Sys
expect 2 'A subcommand is required' -- "$settings"
expect 2 'NAME is required' -- "$settings" get --database hotel.db
expect 2 'hotel' -- "$settings" get hsHotelID --hotel five --database hotel.db
expect 2 'SERIES is required' -- "$identity" next --database hotel.db
expect 2 'count' -- "$identity" next BILLIDENTITY --count many --database hotel.db
expect 2 'excludes' -- "$identity" list --database a.db --user-file UserId.Sys
expect 2 'give --database FILE or --user-file FILE' -- "$hoteldb" --seed .
expect 2 'params is required' -- "$schemadump"
# A run that fails is 1, not 2.
expect 1 'does not exist' -- "$settings" get hsHotelID --database ./none.db
finish
