#!/usr/bin/env bash
# Installs what is missing, builds the program in release mode and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZIV_TESTS=OFF >/dev/null
cmake --build build/release --target zivezerez
exec build/release/app/zivezerez "$@"
