#!/usr/bin/env bash
# Builds the release configuration and runs every benchmark of bench/, then
# prints each ratio against its baseline (measured in the same run, from
# processor time), one per line. Each program runs TESVORA_BENCH_RUNS times
# (3 by default): on a shared machine one run says little, so every ratio is
# printed with its lowest, middle and highest value over the runs, and the
# load average before and after. Arguments are passed to every benchmark
# program (for example --benchmark_min_time=2s). The build uses
# TESVORA_JOBS parallel jobs (2 by default). TESVORA_BENCH_10M=1 adds the
# export of a day of 10,000,000 postings to bench_export_stream (its peak
# memory against the day of 1,000,000; a minute or more, about 2 GB of disk).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
runs=${TESVORA_BENCH_RUNS:-3}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESVORA_TESTS=OFF \
  -DTESVORA_BENCH=ON -DTESVORA_WINDOWS_TEST=OFF >/dev/null
targets=()
for source in bench/*.cpp; do
  targets+=("bench_$(basename "$source" .cpp)")
done
cmake --build "$build" --parallel "${TESVORA_JOBS:-2}" --target "${targets[@]}" >/dev/null

# The PostgreSQL benchmarks run against the server of the test command
# (build/odbc-test.env); where none can start they say so and are skipped.
scripts/odbc-setup.sh >/dev/null 2>&1 ||
  echo "bench: scripts/odbc-setup.sh could not prepare a PostgreSQL server" >&2

load() { cut -d' ' -f1-3 /proc/loadavg; }
loadBefore=$(load)
ratios=""
for target in "${targets[@]}"; do
  for ((run = 1; run <= runs; run++)); do
    echo "== $target (run $run of $runs, load $(load))" >&2
    output=$("$build/bench/$target" "$@")
    echo "$output" >&2
    # Without the console's colour codes.
    ratios+=$(echo "$output" | sed 's/\x1b\[[0-9;]*m//g' | grep -E ': [0-9][0-9.e+-]*x' || true)$'\n'
  done
done
echo
echo "Ratios (processor time, same run; lowest / middle / highest of $runs runs;" \
  "load average $loadBefore before, $(load) after):"
# "<label>: <ratio>x (goal: ...)" lines, grouped by label in first-seen order.
printf '%s' "$ratios" | sed '/^$/d' | awk '
  {
    at = index($0, ": ");
    label = substr($0, 1, at - 1);
    rest = substr($0, at + 2);
    value = rest + 0;
    goal = substr(rest, index(rest, "x") + 1);
    if (!(label in count)) { order[++labels] = label; goals[label] = goal }
    values[label, ++count[label]] = value;
  }
  END {
    for (i = 1; i <= labels; i++) {
      label = order[i]; n = count[label];
      for (a = 1; a <= n; a++)
        for (b = a + 1; b <= n; b++)
          if (values[label, b] < values[label, a]) {
            t = values[label, a]; values[label, a] = values[label, b]; values[label, b] = t;
          }
      printf "%s: %.2fx / %.2fx / %.2fx%s\n", label, values[label, 1],
             values[label, int((n + 1) / 2)], values[label, n], goals[label];
    }
  }'
