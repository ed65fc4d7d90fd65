#!/usr/bin/env bash
# Rewrites the function table of README.md from `chromaplane-cli functions` (the cli tests fail
# while the two differ). Usage: scripts/readme-functions.sh [path/to/chromaplane-cli]
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build/cli/chromaplane-cli}
table=$(mktemp)
trap 'rm -f "$table"' EXIT
{
  echo "| Name | Meaning | Branch cuts | Poles, infinities, accuracy | Where the accuracy holds |"
  echo "|---|---|---|---|---|"
  "$cli" functions | sed 's/|/\\|/g' |
    awk -F'\t' '{ printf "| `%s` | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5 }'
} >"$table"
awk -v table="$table" '
  /^<!-- functions: begin/ { print; while ((getline line < table) > 0) print line; skip = 1; next }
  /^<!-- functions: end/ { skip = 0 }
  !skip { print }
' README.md >README.md.new
mv README.md.new README.md
