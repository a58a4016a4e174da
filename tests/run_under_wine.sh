#!/bin/sh
# Runs a GoogleTest program of the Windows build under wine, as CTest starts
# each test: run_under_wine.sh WINE PROGRAM ARGUMENT... It gives the
# program's output and exit status, but for two things wine may do to a
# program that the program cannot:
# - start it not at all, its output lacking GoogleTest's first line: the
#   start is made again, up to three times in all (wine_test.py and the
#   tests' own Start retry starts that wine failed too);
# - end it before GoogleTest's last line ("[==========] ... ran."), yet with
#   status 0: the run fails, saying so, rather than pass unfinished. A
#   listing of the tests (--gtest_list_tests, as CTest lists them) has no
#   such line.
wine=$1
shift
output=$(mktemp)
trap 'rm -f "$output"' EXIT
for attempt in 1 2 3; do
    "$wine" "$@" >"$output" 2>&1
    status=$?
    if grep -q '^Running main() from' "$output"; then
        break
    fi
    echo "run_under_wine.sh: wine did not start $1 (status $status, output:" \
        "$(head -c 200 "$output")); start $attempt of 3" >&2
done
cat "$output"
listing=false
for argument in "$@"; do
    [ "$argument" != --gtest_list_tests ] || listing=true
done
if [ "$status" -eq 0 ] && ! $listing && ! grep -q '^\[==========\] .* ran\.' "$output"; then
    echo "run_under_wine.sh: $1 ended with status 0 before GoogleTest's last line: cut short" >&2
    exit 1
fi
exit "$status"
