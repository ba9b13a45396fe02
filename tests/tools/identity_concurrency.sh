#!/bin/sh
# Numbers drawn at once by several tesvora-identity processes from one
# embedded database file: every number exactly once, no gap.
#
#   identity_concurrency.sh TOOL HOTELDB WORKDIR PROCESSES COUNT [--auto-create]
#
# With --auto-create the series does not exist beforehand: every process asks
# for it to be made, and the series starts at 1 (first number 2). Otherwise
# the series is made with last number 1000 (first number 1001).
set -eu
tool=$1 hoteldb=$2 work=$3 processes=$4 count=$5 auto=${6:-}

rm -rf "$work" && mkdir -p "$work"
# Hotel customer 5, whose series the processes draw from.
cat >"$work/hotel.sql" <<'SQL'
INSERT INTO dbo.Customer (CustomerNumber, CustomerTypeNumber, OnlineBookingAllowed,
                          PaymentAtCheckin, PDFConversion, ProvisionPostOnGuest, HotelNumber)
VALUES (5, 7, 0, 0, 0, 0, 1);
SQL
"$hoteldb" --database "$work/hotel.db" --seed "$work/hotel.sql" --user-file-folder "$work" >/dev/null
if [ -n "$auto" ]; then
    series=FOLIOIDENTITY first=2
else
    series=BILLIDENTITY first=1001
    "$tool" create "$series" --hotel 5 --start 1000 --database "$work/hotel.db" >/dev/null
fi

start=$(date +%s.%N)
pids=""
i=1
while [ "$i" -le "$processes" ]; do
    "$tool" next "$series" --hotel 5 --count "$count" $auto --database "$work/hotel.db" \
        >"$work/numbers.$i" 2>"$work/errors.$i" &
    pids="$pids $!"
    i=$((i + 1))
done
failed=0
for pid in $pids; do
    wait "$pid" || failed=$((failed + 1))
done
end=$(date +%s.%N)
if [ "$failed" -ne 0 ]; then
    echo "FAIL: $failed of $processes processes failed:" >&2
    cat "$work"/errors.* >&2
    exit 1
fi

total=$((processes * count))
cat "$work"/numbers.* | sort -n >"$work/all"
drawn=$(wc -l <"$work/all")
repeated=$(uniq -d "$work/all" | wc -l)
lowest=$(head -n 1 "$work/all")
highest=$(tail -n 1 "$work/all")
for i in $(seq 1 "$processes"); do
    [ "$(wc -l <"$work/numbers.$i")" -eq "$count" ] ||
        { echo "FAIL: process $i printed $(wc -l <"$work/numbers.$i") numbers" >&2; exit 1; }
    # Each process's own numbers rise.
    sort -n -c "$work/numbers.$i" ||
        { echo "FAIL: the numbers of process $i do not rise" >&2; exit 1; }
done
[ "$drawn" -eq "$total" ] || { echo "FAIL: $drawn numbers, expected $total" >&2; exit 1; }
[ "$repeated" -eq 0 ] || { echo "FAIL: $repeated numbers handed out twice" >&2; exit 1; }
[ "$lowest" -eq "$first" ] || { echo "FAIL: first number $lowest, expected $first" >&2; exit 1; }
last=$((first + total - 1))
[ "$highest" -eq "$last" ] || { echo "FAIL: last number $highest, expected $last (gap)" >&2; exit 1; }
stored=$("$tool" list --database "$work/hotel.db" | awk -v s="$series" '$1 == s && $2 == 5 { print $4 }' | sort -n | tail -n 1)
[ "$stored" -eq "$last" ] || { echo "FAIL: the series holds $stored, expected $last" >&2; exit 1; }
echo "OK: $processes processes x $count numbers: $first..$last, each once," \
    "in $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s"
