#!/bin/sh
# tesvora-identity's commands on a fresh embedded database: answers, exit
# codes and messages.
#
#   identity_commands.sh TOOL HOTELDB WORKDIR
set -u
tool=$1 hoteldb=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
# Hotel customer 5, and a series that only department 3 of hotel 6 holds.
cat > "$work/seed.sql" <<'SQL'
INSERT INTO dbo.Customer (CustomerNumber, CustomerTypeNumber, OnlineBookingAllowed,
                          PaymentAtCheckin, PDFConversion, ProvisionPostOnGuest, HotelNumber)
VALUES (5, 7, 0, 0, 0, 0, 1), (6, 7, 0, 0, 0, 0, 2);
INSERT INTO dbo.IdentityFields (ChangeDate, DBTableName, FkDepartment, HotelCustomerNumber,
                                IdentityField)
VALUES ('2014-11-05 00:00:00.000', 'INVOICEIDENTITY', 3, 6, 500);
SQL
"$hoteldb" --database "$work/hotel.db" --seed "$work/seed.sql" >/dev/null || exit 1
db="--database $work/hotel.db"
failures=0

# expect EXIT EXPECTED -- ARGS: runs the tool and checks its exit code (x:
# any but 0, for the command-line parser's own codes) and
# its standard output and error together: a one-line EXPECTED is a pattern
# (grep -E) one line must match, a longer one the whole output as it stands.
matches() {
    case "$2" in
    *"
"*) [ "$1" = "$2" ] ;;
    *) printf '%s\n' "$1" | grep -Eq -- "$2" ;;
    esac
}
expect() {
    code=$1 pattern=$2
    shift 3
    out=$("$tool" "$@" 2>&1)
    got=$?
    if { [ "$code" = x ] && [ "$got" -eq 0 ]; } ||
        { [ "$code" != x ] && [ "$got" -ne "$code" ]; } || ! matches "$out" "$pattern"; then
        echo "FAIL: tesvora-identity $*: exit $got (expected $code), output:" >&2
        printf '%s\n' "$out" >&2
        failures=$((failures + 1))
    fi
}

expect 3 '^no$' -- exists BILLIDENTITY --hotel 5 $db
expect 1 'Number series BILLIDENTITY for hotel customer 5 does not exist \(create it, or draw with --auto-create\)' \
    -- next BILLIDENTITY --hotel 5 $db
expect 0 'Number series BILLIDENTITY for hotel customer 5 created; the next number is 1001' \
    -- create idtBill --hotel 5 --start 1000 $db
expect 0 '^yes$' -- exists billidentity --hotel 5 $db
expect 3 '^no$' -- exists BILLIDENTITY $db
expect 1 'Number series BILLIDENTITY for hotel customer 5 exists already' \
    -- create BILLIDENTITY --hotel 5 $db
expect 0 '1001
1002
1003' -- next BILLIDENTITY --hotel 5 --count 3 $db
expect 1 "Unknown series 'BILL' \(give a series name such as BILLIDENTITY" -- next BILL $db
expect 1 'count must be 1 or more' -- next BILLIDENTITY --hotel 5 --count 0 $db
expect 0 '2
3' -- next FOLIOIDENTITY --count 2 --auto-create $db
expect 0 '^Number series Interface.CreditCard.SeqNo for all hotels created; the next number is 1$' \
    -- create idtCreditCard --start 0 $db
expect 0 '^1$' -- next Interface.CreditCard.SeqNo $db
# A series that only one department holds is one the tool cannot draw
# from: exists, next and create agree on that.
expect 3 '^no$' -- exists INVOICEIDENTITY --hotel 6 $db
expect 1 'Number series INVOICEIDENTITY for hotel customer 6 does not exist' \
    -- next INVOICEIDENTITY --hotel 6 $db
expect 0 'INVOICEIDENTITY for hotel customer 6 created; the next number is 11' \
    -- create INVOICEIDENTITY --hotel 6 --start 10 $db
expect 0 '^yes$' -- exists INVOICEIDENTITY --hotel 6 $db
expect 0 '^11$' -- next INVOICEIDENTITY --hotel 6 $db
# Hotels that do not exist, numbers a series cannot start from, a lock
# time-out out of range.
for args in "next FOLIOIDENTITY --hotel 999 --auto-create" "create FOLIOIDENTITY --hotel 999" \
    "exists FOLIOIDENTITY --hotel 999"; do
    expect 1 'There is no hotel with customer number 999 in this database' -- $args $db
done
expect 1 '--start -5 cannot be used: give the series.* last number, from 0 to 2147483646' \
    -- create PACKETIDENTITY --start -5 $db
expect 1 '--start 2147483647 cannot be used' -- create PACKETIDENTITY --start 2147483647 $db
expect 2 'lock-timeout: Value 70000 not in range' -- next BILLIDENTITY --lock-timeout 70000 $db
expect 0 "series	hotel customer	department	last number	changed
BILLIDENTITY	5	-1	1003	$(date +%Y-%m-%d)
FOLIOIDENTITY	-1	-1	3	$(date +%Y-%m-%d)
Interface.CreditCard.SeqNo	-1	-1	1	$(date +%Y-%m-%d)
INVOICEIDENTITY	6	-1	11	$(date +%Y-%m-%d)
INVOICEIDENTITY	6	3	500	2014-11-05" -- list $db
# A series at its end: the message names the series, no developer's lines.
expect 0 'the next number is 2147483647' -- create PACKETIDENTITY --start 2147483646 $db
expect 0 '^2147483647$' -- next PACKETIDENTITY $db
expect 1 "^tesvora-identity: GetNextNumber: Number series 'PACKETIDENTITY' for hotel customer -1 is exhausted( \\[SQLSTATE[^]]*\\])?$" \
    -- next PACKETIDENTITY $db
expect 1 'The user file .*UserId.Sys does not exist' -- list --user-file "$work/none/UserId.Sys"
expect 2 'excludes' -- list $db --user-file "$work/UserId.Sys"

[ "$failures" -eq 0 ] && echo "OK: every command answered as expected"
exit "$failures"
