#!/bin/bash
# A day's export that dies mid-run must never leave a half journal under the
# name the accounting system imports.
#
#   export_crash.sh setup       EXPORT HOTELDB SEED SHARED
#   export_crash.sh kill        EXPORT SHARED WORK [KILLS]
#   export_crash.sh size-limit  EXPORT SHARED WORK
#   export_crash.sh full-device EXPORT SHARED WORK
#   export_crash.sh memory      EXPORT SHARED WORK
#
# setup makes a hotel database with 200,000 postings of the day and the two
# complete exports every later check compares with: "old", from the demo
# day alone (what an earlier export left in the folder), and "new", from the
# big day. The other modes run `tesvora-export run` into WORK/out and end it
# mid-run: with SIGKILL at random moments, with a file-size limit, or on a
# device that fills up. After every such end each export file is either
# absent, the complete file that was there before, or the complete new one;
# a later run succeeds and leaves nothing but the two files. memory runs the
# whole day in an address space far smaller than the day would take held in
# memory.
set -u

mode=$1
shift
day=2014-11-05
files="BR051114.DAT DB051114.DAT"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# run_export EXPORT DATABASE OUT: the day's export, its report thrown away.
# Every run here allows a journal off by more than rounding: the big day
# repeats the demo's postings, whose roundings add up beyond that limit, and
# what these runs test is how files are left, not the balance.
run_export() {
    "$1" run --allow-unbalanced --date $day --database "$2" --out "$3" --work "$(dirname "$3")" >/dev/null 2>&1
}

if [ "$mode" = setup ]; then
    tool=$1 hoteldb=$2 seed=$3 shared=$4
    rm -rf "$shared" && mkdir -p "$shared" && cd "$shared" || fail "no folder $shared"
    "$hoteldb" --database hotel.db --seed "$seed" >/dev/null || fail "tesvora-hoteldb"
    run_export "$tool" hotel.db "$shared/old/out" || fail "the demo day's export"
    # The day's six postings, repeated until there are 200,000, in one
    # transaction.
    cols=$(sqlite3 hotel.db "SELECT group_concat('\"' || name || '\"', ',')
        FROM pragma_table_info('Transactions') WHERE name <> 'TransactionNumber'")
    sqlite3 hotel.db "BEGIN;
        CREATE TEMP TABLE base AS SELECT * FROM Transactions
          WHERE DateStamp >= '$day' AND DateStamp < '2014-11-06' AND MovedDeleted = 0
          ORDER BY TransactionNumber;
        WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n
                                WHERE i < 200000 - (SELECT count(*) FROM temp.base) - 1)
        INSERT INTO Transactions ($cols)
          SELECT $cols FROM n JOIN temp.base b
            ON b.rowid = n.i % (SELECT count(*) FROM temp.base) + 1;
        COMMIT;" || fail "inserting the postings"
    run_export "$tool" hotel.db "$shared/new/out" || fail "the big day's export"
    lines=$(grep -c . new/out/BR051114.DAT)
    [ "$lines" -eq 200001 ] || fail "the journal has $lines lines, not 200,000 and the rounding line"
    for f in $files; do
        cmp -s old/out/$f new/out/$f && fail "the old and the new $f are the same"
    done
    exit 0
fi

tool=$1 shared=$2 work=$3
rm -rf "$work" && mkdir -p "$work/out" && cd "$work" || fail "no folder $work"

# What each file was after the last check: "absent", "old" or "new".
declare -A was

state_of() {
    if [ ! -e "out/$1" ]; then
        echo absent
    elif cmp -s "out/$1" "$shared/old/out/$1"; then
        echo old
    elif cmp -s "out/$1" "$shared/new/out/$1"; then
        echo new
    else
        echo "partial ($(stat -c %s "out/$1") bytes)"
    fi
}

# Every file is what it was or the complete new one.
check_files() {
    for f in $files; do
        local now
        now=$(state_of $f)
        [ "$now" = "${was[$f]}" ] || [ "$now" = new ] ||
            fail "$1: $f is $now (was ${was[$f]})"
        was[$f]=$now
    done
}

# Only the two export files, complete and new.
check_clean_run() {
    run_export "$tool" "$shared/hotel.db" out || fail "$1: the next run failed"
    for f in $files; do
        [ "$(state_of $f)" = new ] || fail "$1: after the next run $f is $(state_of $f)"
    done
    left=$(ls -A out | grep -v -x -e BR051114.DAT -e DB051114.DAT)
    [ -z "$left" ] || fail "$1: the next run left $left"
}

put_old_files() {
    cp "$shared"/old/out/* out/
    for f in $files; do was[$f]=old; done
}

case $mode in
kill)
    kills=${4:-20}
    # How long a run writes its files, measured here on this machine as it
    # is now: from the first progress line (printed once 5,000 postings are
    # written) to the end of the process.
    "$tool" run --allow-unbalanced --date $day --database "$shared/hotel.db" --out timing --work . \
        >/dev/null 2>progress &
    pid=$!
    while [ ! -s progress ] && kill -0 $pid 2>/dev/null; do sleep 0.01; done
    start=$(now_ms)
    wait $pid || fail "the timing run failed"
    write_ms=$(($(now_ms) - start))
    rm -rf timing
    seed=${CRASH_SEED:-$$}
    RANDOM=$seed
    echo "seed $seed: the files take ${write_ms} ms from the first progress line"
    for f in $files; do was[$f]=absent; done
    midway=0
    for ((k = 1; k <= kills; ++k)); do
        # The second half starts from the files an earlier export left.
        [ $k -eq $((kills / 2 + 1)) ] && put_old_files
        # A moment from the first progress line: three in four while the
        # files are written, the rest up to a little past the end.
        span=$((k % 4 ? write_ms * 9 / 10 + 1 : write_ms + write_ms / 5))
        delay=$(((RANDOM * 32768 + RANDOM) % span))
        # The program itself in the background, not a shell around it.
        "$tool" run --allow-unbalanced --date $day --database "$shared/hotel.db" --out out --work . \
            >/dev/null 2>progress &
        pid=$!
        while [ ! -s progress ] && kill -0 $pid 2>/dev/null; do sleep 0.01; done
        sleep "$((delay / 1000)).$(printf %03d $((delay % 1000)))"
        kill -KILL $pid 2>/dev/null
        wait $pid 2>/dev/null
        status=$?
        [ -n "$(ls -A out | grep -v -x -e BR051114.DAT -e DB051114.DAT)" ] && midway=$((midway + 1))
        echo "kill $k after ${delay} ms: status $status, BR $(state_of BR051114.DAT)," \
            "DB $(state_of DB051114.DAT), $(ls -A out | tr '\n' ' ')"
        check_files "kill $k after ${delay} ms"
    done
    # Kills that came after the end prove nothing: most must hit a run that
    # was writing (a temporary file was left).
    echo "$midway of $kills kills came while a file was written"
    [ $((midway * 2)) -gt $kills ] || fail "only $midway of $kills kills came while a file was written"
    check_clean_run "after the kills"
    ;;
size-limit)
    for sig in ignored default; do
        put_old_files
        # Ignored, the write fails with EFBIG and the export reports it; by
        # default the signal ends the process.
        (
            [ $sig = ignored ] && trap '' XFSZ
            ulimit -f 2048 # KiB: a sixth of the journal
            exec "$tool" run --allow-unbalanced --date $day --database "$shared/hotel.db" --out out --work . \
                >report-$sig.txt 2>&1
        )
        status=$?
        echo "SIGXFSZ $sig: status $status, BR $(state_of BR051114.DAT), DB $(state_of DB051114.DAT), $(ls -A out | tr '\n' ' ')"
        [ $status -ne 0 ] || fail "SIGXFSZ $sig: the run over the limit answered success"
        check_files "SIGXFSZ $sig"
        [ "${was[BR051114.DAT]}" = old ] || fail "SIGXFSZ $sig: the journal was replaced"
        if [ $sig = ignored ]; then
            [ $status -eq 3 ] || fail "the failed write was not reported (status $status)"
            # Nothing of the journal stays: no space is held by a file nobody imports.
            left=$(ls -A out | grep -v -x -e BR051114.DAT -e DB051114.DAT)
            [ -z "$left" ] || fail "the failed journal left $left"
            [ "${was[DB051114.DAT]}" = new ] || fail "the debtor file was not written"
        fi
    done
    check_clean_run "after the size limit"
    ;;
full-device)
    # A small file system of its own, in a mount namespace of its own;
    # without the rights for it the test is skipped.
    unshare -m true 2>/dev/null || {
        echo "no mount namespace here"
        exit 77
    }
    export -f run_export state_of check_files check_clean_run put_old_files fail
    exec unshare -m bash -c '
        set -u
        mount --make-rprivate / && mount -t tmpfs -o size=4m tesvora out || exit 77
        files="'"$files"'" shared="'"$shared"'" tool="'"$tool"'" day='$day'
        declare -A was
        put_old_files
        "$tool" run --allow-unbalanced --date $day --database "$shared/hotel.db" --out out --work . >report.txt 2>&1
        status=$?
        echo "full device: status $status, BR $(state_of BR051114.DAT), DB $(state_of DB051114.DAT), $(ls -A out | tr "\n" " ")"
        [ $status -eq 3 ] || fail "the full device was not reported (status $status)"
        check_files "full device"
        [ "${was[BR051114.DAT]}" = old ] || fail "the journal was replaced"
        [ "${was[DB051114.DAT]}" = new ] || fail "the debtor file was not written"
        left=$(ls -A out | grep -v -x -e BR051114.DAT -e DB051114.DAT)
        [ -z "$left" ] || fail "the failed journal left $left"
        mount -o remount,size=64m out || fail "remount"
        check_clean_run "after the full device"
        df -k out | tail -1
        '
    ;;
memory)
    # The day is streamed: in an address space of 48 MiB, far less than the
    # 200,000 postings would take held in memory (about 740 bytes each), the
    # export still writes the whole day.
    if ldd "$tool" 2>/dev/null | grep -q -e libasan -e libtsan; then
        echo "a sanitizer's shadow memory needs more address space than the limit"
        exit 77
    fi
    (
        ulimit -v 49152
        exec "$tool" run --allow-unbalanced --date $day --database "$shared/hotel.db" --out out --work . \
            >report.txt 2>&1
    )
    status=$?
    echo "48 MiB address space: status $status, BR $(state_of BR051114.DAT), DB $(state_of DB051114.DAT)"
    [ $status -eq 0 ] || fail "the run in 48 MiB failed (status $status): $(tail -3 report.txt)"
    for f in $files; do
        [ "$(state_of $f)" = new ] || fail "$f is $(state_of $f), not the complete new one"
    done
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
echo "passed"
