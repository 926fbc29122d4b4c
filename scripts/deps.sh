#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the program need.
# Does nothing when they are all there; needs root otherwise.
set -euo pipefail

pkgs=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libsdl2-mixer-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  fonts-wqy-microhei fonts-lohit-deva
  libturbojpeg0-dev libjpeg62-turbo-dev liblcms2-dev libpng-dev libgif-dev libwebp-dev libtiff-dev libheif-dev libjxl-dev
  libqoi-dev libopenjp2-7-dev librsvg2-dev libraw-dev
  libmagic-dev shared-mime-info xdg-utils desktop-file-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev libxext-dev libxrandr-dev libxtst-dev
  xvfb xauth xdotool x11-apps weston openbox
  imagemagick libopenjp2-tools librsvg2-bin libraw-bin
  clang libclang-rt-14-dev
)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages (run as root to install them): ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
