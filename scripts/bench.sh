#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs each of them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZIV_TESTS=OFF -DZIV_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)"
# Each layer's benchmarks sit in their own folder under build/bench/bench.
for b in $(find build/bench/bench -name '*_bench' -type f | sort); do
  [ -x "$b" ] || continue
  echo "== $b"
  "$b" "$@"
done
