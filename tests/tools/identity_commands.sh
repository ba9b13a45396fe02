#!/bin/sh
# tesvora-identity's commands on a fresh embedded database: answers, exit
# codes and messages.
#
#   identity_commands.sh TOOL HOTELDB WORKDIR
set -u
tool=$1 hoteldb=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
"$hoteldb" --database "$work/hotel.db" >/dev/null || exit 1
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
expect 0 "series	hotel customer	department	last number	changed
BILLIDENTITY	5	-1	1003	$(date +%Y-%m-%d)
FOLIOIDENTITY	-1	-1	3	$(date +%Y-%m-%d)
Interface.CreditCard.SeqNo	-1	-1	1	$(date +%Y-%m-%d)" -- list $db
expect 1 'The user file .*UserId.Sys does not exist' -- list --user-file "$work/none/UserId.Sys"
expect x 'excludes' -- list $db --user-file "$work/UserId.Sys"

[ "$failures" -eq 0 ] && echo "OK: every command answered as expected"
exit "$failures"
