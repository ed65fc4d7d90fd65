#!/usr/bin/env bash
# Installs, with apt-get, whichever of the packages that Chromaplane needs are missing.
# Run by run.sh and test.sh (bash scripts/deps.sh); every package comes from Debian 12.
set -euo pipefail

chromaplane_packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6opengl6-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libgtest-dev libgmock-dev libbenchmark-dev
  libsleef-dev
  libflint-arb-dev
  xvfb xauth x11-utils fonts-dejavu-core
  clang libclang-rt-14-dev clang-format
  zlib1g-dev libdeflate-dev pngcheck
  libcairo2-dev libpango1.0-dev
  libavcodec-dev libavformat-dev libavfilter-dev libswscale-dev libavutil-dev
  locales
  dpkg-dev lintian desktop-file-utils appstream man-db bash-completion
)

missing=()
for p in "${chromaplane_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The tests read formulas under a German locale (decimal comma) to show that numbers do not
# depend on it.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [ "$(id -u)" -eq 0 ]; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "warning: could not build the de_DE.UTF-8 locale" >&2
  fi
fi
