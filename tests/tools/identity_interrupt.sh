#!/bin/sh
# tesvora-identity next stopped half-way: by SIGTERM, by SIGINT and by a
# reader that goes away. Every number drawn before the stop was printed, so
# the series goes on right after the last number printed, and the run says
# how many it drew.
#
#   identity_interrupt.sh TOOL HOTELDB WORKDIR
set -u
. "$(dirname "$0")/expect.sh"
tool=$1 hoteldb=$2 work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
"$hoteldb" --database hotel.db >/dev/null || exit 1
"$tool" create FOLIOIDENTITY --start 0 --database hotel.db >/dev/null || exit 1

# stop SIGNAL: a long run stopped by SIGNAL once it has printed numbers.
stop() {
    "$tool" next FOLIOIDENTITY --count 1000000 --database hotel.db >out.txt 2>err.txt &
    pid=$!
    tries=0
    while [ ! -s out.txt ] && [ $tries -lt 200 ]; do
        sleep 0.05
        tries=$((tries + 1))
    done
    sleep 0.2
    kill -"$1" "$pid"
    wait "$pid"
    code=$?
    printed=$(wc -l <out.txt)
    last=$(tail -n 1 out.txt)
    check "$1: exit status 1 (got $code)" test "$code" -eq 1
    check "$1: says how many were drawn: $(cat err.txt)" \
        grep -q "(SIG$1); $printed of 1000000 numbers drawn, each of them printed" err.txt
    expect 0 "^$((last + 1))$" -- "$tool" next FOLIOIDENTITY --database hotel.db
}
stop TERM
stop INT

# A reader that stops after three numbers ends the run soon after.
{ "$tool" next FOLIOIDENTITY --count 1000000 --database hotel.db 2>err.txt; echo $? >code.txt; } |
    head -n 3 >/dev/null
check "closed output: exit status 1 (got $(cat code.txt))" test "$(cat code.txt)" -eq 1
check "closed output: says so: $(cat err.txt)" grep -q 'The output was closed; [0-9]* of 1000000 numbers drawn' err.txt
finish
