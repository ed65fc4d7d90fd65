#!/usr/bin/env bash
# Installs what is missing, builds, and starts Chromaplane.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
if [ -x build/app/chromaplane ]; then
  exec build/app/chromaplane "$@"
fi
# Without the window, render the start-up formula with the command-line tool.
build/cli/chromaplane-cli render --preset 1 --output Chromaplane.png
echo "Picture written to $(pwd)/Chromaplane.png"
