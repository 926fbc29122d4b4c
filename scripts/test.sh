#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: first the threaded
# tests under ThreadSanitizer, then the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, whose CTest summary closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

# Line tables only (-g1): sanitizer reports keep their file and line, and
# the builds take a quarter less time on a small machine.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DZIV_TSAN=ON >/dev/null
cmake --build build/tsan -j "$jobs"
# TSan needs the classic address layout; newer kernels randomise too widely.
setarch "$(uname -m)" -R ctest --test-dir build/tsan -L threads --output-on-failure -j "$jobs"

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
  -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DZIV_SANITIZE=ON >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"
