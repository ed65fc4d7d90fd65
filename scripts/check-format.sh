#!/usr/bin/env bash
# Fails, listing them, when tracked C++ files differ from what clang-format makes of them.
# Tables laid out by hand sit inside "clang-format off" blocks.
set -euo pipefail
cd "$(dirname "$0")/.."
unformatted=()
while IFS= read -r -d '' file; do
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then unformatted+=("$file"); fi
done < <(if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z -- '*.cpp' '*.h' '*.inc'
else
  find formula model picture view3d app cli tests bench fuzz -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) -print0
fi)
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "These files are not formatted as .clang-format says (run clang-format -i on them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "formatting: all files as .clang-format says"
