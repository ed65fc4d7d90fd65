#!/usr/bin/env bash
# Makes the Debian package chromaplane_VERSION_ARCH.deb in this folder from the release build
# in build/ (the one that run.sh and test.sh use): builds the two programs if they are not up
# to date, then lets CPack install them with their manual pages, completion, desktop entry,
# icons and metadata into a staging tree and pack it. Prints the package's path.
# Installs what is missing first, as run.sh does, unless called with --no-deps (by test.sh,
# which has just done so).
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${1:-}" = --no-deps ] || bash scripts/deps.sh

# Without the install step's dependency on the whole build, CPack builds nothing itself: the
# two programs are all the package needs, not the tests and benchmarks.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build build -j"$(nproc)" --target chromaplane chromaplane-cli
rm -f build/packages/chromaplane_*.deb
if ! log=$(cd build && cpack --config CPackConfig.cmake 2>&1); then
  echo "$log" >&2
  exit 1
fi
package=$(find build/packages -maxdepth 1 -name 'chromaplane_*.deb' -print -quit)
if [ -z "$package" ]; then
  echo "CPack made no package" >&2
  exit 1
fi
rm -f chromaplane_*.deb
cp "$package" .
echo "$PWD/$(basename "$package")"
