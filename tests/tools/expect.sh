# Sourced by the tool tests: runs a program and checks its exit status and
# its standard output and error together.
#
#   expect CODE EXPECTED -- PROGRAM ARGS...
#
# CODE is the exit status expected; EXPECTED a pattern (grep -E) one line
# must match when it is one line, else the whole output as it stands.
# Failures are counted in $failures; finish ends the script with them.
failures=0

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
    out=$("$@" 2>&1)
    got=$?
    if [ "$got" -ne "$code" ] || ! matches "$out" "$pattern"; then
        echo "FAIL: $*: exit $got (expected $code), output:" >&2
        printf '%s\n' "$out" >&2
        failures=$((failures + 1))
    fi
}

# check DESCRIPTION COMMAND...: counts a failure when COMMAND fails.
check() {
    what=$1
    shift
    if ! "$@"; then
        echo "FAIL: $what" >&2
        failures=$((failures + 1))
    fi
}

finish() {
    [ "$failures" -eq 0 ] && echo "OK: every case answered as expected"
    exit "$failures"
}
