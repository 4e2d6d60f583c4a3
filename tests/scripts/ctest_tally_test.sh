#!/usr/bin/env bash
# scripts/ctest-tally.sh over made-up ctest logs: the closing line is printed
# in every case, and a log without its summary line fails the tally.
set -u
tally="$1/scripts/ctest-tally.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '100%% tests passed, 0 tests failed out of 12\n' >"$dir/good.log"
printf '96%% tests passed, 1 tests failed out of 25\n' >"$dir/bad.log"
printf 'ninja: build stopped: subcommand failed.\n' >"$dir/broken.log"
fail=0
check() {  # expected-status expected-last-line logs...
  local want=$1 line=$2; shift 2
  local out status
  out=$("$tally" "$@"); status=$?
  [ "$status" -eq "$want" ] || { echo "status $status, want $want for $*"; fail=1; }
  [ "$(tail -n 1 <<<"$out")" = "$line" ] || { echo "last line '$(tail -n 1 <<<"$out")', want '$line'"; fail=1; }
}
check 0 "12 passed, 0 failed" "$dir/good.log"
check 1 "36 passed, 1 failed" "$dir/good.log" "$dir/bad.log"
check 1 "12 passed, 1 failed" "$dir/good.log" "$dir/broken.log"
check 1 "12 passed, 1 failed" "$dir/good.log" "$dir/missing.log"
exit $fail
