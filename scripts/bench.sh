#!/usr/bin/env bash
# Builds the release configuration and runs every benchmark of bench/, then
# prints each ratio against its baseline (measured in the same run, from
# processor time), one per line. Arguments are passed to every benchmark
# program (for example --benchmark_min_time=2s).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESVORA_TESTS=OFF \
  -DTESVORA_BENCH=ON -DTESVORA_WINDOWS_TEST=OFF >/dev/null
targets=()
for source in bench/*.cpp; do
  targets+=("bench_$(basename "$source" .cpp)")
done
cmake --build "$build" --target "${targets[@]}" >/dev/null

ratios=""
for target in "${targets[@]}"; do
  echo "== $target" >&2
  output=$("$build/bench/$target" "$@")
  echo "$output" >&2
  ratios+=$(echo "$output" | grep -E ': [0-9][0-9.e+-]*x' || true)$'\n'
done
echo
echo "Ratios (processor time, same run):"
printf '%s' "$ratios" | sed '/^$/d'
