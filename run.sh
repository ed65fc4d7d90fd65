#!/usr/bin/env bash
# Installs what is missing, builds, and starts Chromaplane.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
# The same judgement as the program's own start-up check: X11 needs DISPLAY, Wayland
# WAYLAND_DISPLAY, Qt's default either; other Qt platforms (offscreen, vnc...) need none.
has_display() {
  local platform=${QT_QPA_PLATFORM:-} entry
  [ -n "$platform" ] || platform=default
  IFS=';' read -ra entries <<<"$platform"
  for entry in "${entries[@]}"; do
    case "${entry%%:*}" in
      default | "") [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] && return 0 ;;
      xcb) [ -n "${DISPLAY:-}" ] && return 0 ;;
      wayland*) [ -n "${WAYLAND_DISPLAY:-}" ] && return 0 ;;
      *) return 0 ;;
    esac
  done
  return 1
}
if [ -x build/app/chromaplane ] && has_display; then
  exec build/app/chromaplane "$@"
fi
# Without the window, or without a display for it, render the start-up formula with the
# command-line tool.
[ -x build/app/chromaplane ] && echo "No display for the window; rendering the start-up picture instead."
build/cli/chromaplane-cli render --preset 1 --output Chromaplane.png
echo "Picture written to $(pwd)/Chromaplane.png"
