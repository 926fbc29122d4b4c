#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs each of them, then the
# first-picture comparison with feh on an Xvfb screen, without a window
# manager (with the idle automatic show's CPU against feh -D) and with
# openbox, the thumbnail sheet's CPU per cell, the start-up time, and the
# opening and stepping of a show driven by real clicks. Arguments go to the
# Google Benchmark programs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

# The peers the comparison measures against and the window manager it runs
# under; installed when we may, skipped when missing.
peers=(feh openbox)
if [ "$(id -u)" -eq 0 ]; then
  missing=()
  for p in "${peers[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
      echo "could not install ${missing[*]}: skipped" >&2
  fi
fi

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZIV_TESTS=OFF -DZIV_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)"
# Each layer's benchmarks sit in their own folder under build/bench/bench.
for b in $(find build/bench/bench -name '*_bench' -type f | sort); do
  [ -x "$b" ] || continue
  echo "== $b"
  "$b" "$@"
done

echo "== first picture, ziv_show_one against feh"
first=build/bench/bench/display/first_picture
ours=build/bench/bench/app/ziv_show_one
"$first" --ours "$ours"
if command -v openbox >/dev/null; then
  "$first" --ours "$ours" --wm openbox --idle 0
else
  echo "openbox is not installed: no run under a window manager"
fi

echo "== thumbnail sheet, CPU per cell against the bare decode of its picture"
build/bench/bench/app/sheet_cpu

echo "== start-up, zivezerez to its setup window against feh to its first frame of a 1080p JPEG"
build/bench/bench/display/startup_time --ours build/bench/app/zivezerez

echo "== opening a show from the setup window's menu against the bare decode, and stepping it against feh"
build/bench/bench/display/show_open --ours build/bench/app/zivezerez
if command -v openbox >/dev/null; then
  build/bench/bench/display/show_open --ours build/bench/app/zivezerez --wm openbox
fi
