#!/usr/bin/env bash
# Makes the Debian package chromaplane_VERSION_ARCH.deb in this folder from the release build
# in build/ (the one that run.sh and test.sh use): builds the two programs if they are not up
# to date, then lets CPack install them with their manual pages, completion, desktop entry,
# icons and metadata into a staging tree and pack it. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."

# CPack's install step builds nothing itself (see the skip below): only the two programs are
# needed, not the tests and benchmarks of a whole build.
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
