#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs every test: the release
# build's tests, the Debian package made from that build, the core's tests in a build without
# Qt, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and a short fuzz
# run.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh

jobs=$(nproc)
fuzz_seconds=${CHROMAPLANE_FUZZ_SECONDS:-20}

# Tests that open windows need a display; start a virtual one when there is none.
run_with_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; fi
}

echo "== formatting"
bash scripts/check-format.sh

echo "== release build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
run_with_display ctest --test-dir build --output-on-failure -j"$jobs"

echo "== package: the .deb, lintian, the programs unpacked into a temporary root, manual pages"
package_start=$SECONDS
bash scripts/check-package.sh
echo "package stage: $((SECONDS - package_start)) s"

echo "== core-only build and tests: formula, model, picture and the command-line tool without Qt"
# Qt is kept out of the build's view, so any use of it outside the window and the 3-D view fails
# here.
cmake -S . -B build-core --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release -DCHROMAPLANE_GUI=OFF \
  -DCHROMAPLANE_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON
cmake --build build-core -j"$jobs"
ctest --test-dir build-core --output-on-failure -j"$jobs"
if ldd build-core/cli/chromaplane-cli | grep -i 'libQt'; then
  echo "chromaplane-cli links the Qt libraries above" >&2
  exit 1
fi

echo "== sanitizer build and tests (address, undefined), the window and the 3-D view included"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCHROMAPLANE_SANITIZE=ON \
  -DCHROMAPLANE_GUI=ON -DCHROMAPLANE_BENCH=OFF
cmake --build build-asan -j"$jobs"
# Leaks inside Qt's and Mesa's own libraries are suppressed by name (tests/lsan.supp); a leak
# in Chromaplane's code still fails the run.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
  run_with_display ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== fuzz run (${fuzz_seconds} s: the formula's target, the engines' differential target, then the opening of pictures)"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER=clang -DCHROMAPLANE_FUZZ=ON -DCHROMAPLANE_GUI=OFF -DCHROMAPLANE_BENCH=OFF
cmake --build build-fuzz -j"$jobs" --target formula_fuzz engines_fuzz open_fuzz
# The time is shared: a third each for the formula's target and the engines' target, the
# opening the rest.
formula_seconds=$((fuzz_seconds / 3 > 0 ? fuzz_seconds / 3 : 1))
engines_seconds=$((fuzz_seconds / 3 > 0 ? fuzz_seconds / 3 : 1))
open_seconds=$((fuzz_seconds - formula_seconds - engines_seconds > 0 ?
  fuzz_seconds - formula_seconds - engines_seconds : 1))
mkdir -p build-fuzz/corpus build-fuzz/engines_corpus build-fuzz/open_corpus
build-fuzz/fuzz/formula_fuzz -max_total_time="$formula_seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -dict=fuzz/formula.dict build-fuzz/corpus fuzz/seeds
build-fuzz/fuzz/engines_fuzz -max_total_time="$engines_seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -dict=fuzz/formula.dict build-fuzz/engines_corpus fuzz/engines_seeds
build-fuzz/fuzz/open_fuzz -max_total_time="$open_seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 build-fuzz/open_corpus fuzz/open_seeds
echo "== all tests passed"
