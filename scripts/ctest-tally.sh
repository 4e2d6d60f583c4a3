#!/usr/bin/env bash
# Adds up ctest logs: prints "N passed, N failed" over all of them and exits
# 1 when any test failed. A log without ctest's summary line (a test
# executable that failed to build or link, a ctest that never ran) is named
# and counts as one failure.
#   scripts/ctest-tally.sh LOG...
set -uo pipefail
passed=0; failed=0
for log in "$@"; do
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" 2>/dev/null | tail -n 1)
  if [ -z "$line" ]; then
    echo "$log: no ctest summary line; counted as a failure"
    failed=$((failed + 1))
    continue
  fi
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad)); failed=$((failed + bad))
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
