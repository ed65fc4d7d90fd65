#!/usr/bin/env bash
# Fails, naming what is missing, when a command or option that "chromaplane-cli --help" shows
# has no place in the manual page or in the bash completion, or when an engine that the tool
# accepts, or its last preset number, is not in them. The help is read from the program
# itself, so a command or option added to it fails here until both documents name it.
# Usage: check-documented.sh CHROMAPLANE_CLI MANUAL_PAGE COMPLETION
set -euo pipefail
cli=$1 manual=$2 completion=$3

help=$("$cli" --help)
# The manual's source with roff's escaped dashes and font changes undone.
manual_text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$manual")
completion_text=$(cat "$completion")

# Words as a sorted set: options are --name or -x, commands their plain names.
options_in() { grep -oE -- '(^|[^A-Za-z0-9-])--?[A-Za-z][A-Za-z0-9-]*' <<<"$1" |
  sed -E 's/^[^-]+//' | sort -u; }
words_in() { tr -cs 'A-Za-z0-9_-' '\n' <<<"$1" | sort -u; }

# Commands are the lines under "Commands:" that start with two spaces and a lower-case word.
commands=$(awk '/^Commands:/ { inside = 1; next } /^[^ ]/ { inside = 0 }
  inside && /^  [a-z]/ { print $1 }' <<<"$help" | sort -u)
options=$(options_in "$help")
if [ -z "$commands" ] || [ -z "$options" ]; then
  echo "found no commands or no options in the help of $cli:" >&2
  echo "$help" >&2
  exit 1
fi

# The engines, from the message that refuses an unknown one: "engine must be a, b or c, not".
refusal=$("$cli" render --preset 0 --engine '?' 2>&1 >/dev/null || true)
engines=$(sed -n -E 's/.*engine must be (.*), not .*/\1/p' <<<"$refusal" |
  sed -E 's/,? or /, /g' | tr -d ' ' | tr ',' '\n' | sort -u)
if [ -z "$engines" ]; then
  echo "found no engines in the message for an unknown one: $refusal" >&2
  exit 1
fi
last_preset=$("$cli" presets | tail -n 1 | cut -f1)

missing=()
manual_options=$(options_in "$manual_text")
completion_options=$(options_in "$completion_text")
manual_words=$(words_in "$manual_text")
completion_words=$(words_in "$completion_text")
for option in $options; do
  grep -qxF -- "$option" <<<"$manual_options" || missing+=("option $option in $manual")
  grep -qxF -- "$option" <<<"$completion_options" || missing+=("option $option in $completion")
done
for command in $commands; do
  # In the manual each command has a bold entry of its own (.B name, .BI name ...).
  grep -qE "^\.B[IR]? +\"?$command([ \"]|$)" <<<"$manual_text" ||
    missing+=("command $command in $manual")
  grep -qxF -- "$command" <<<"$completion_words" || missing+=("command $command in $completion")
done
for engine in $engines; do
  grep -qxF -- "$engine" <<<"$manual_words" || missing+=("engine $engine in $manual")
  grep -qxF -- "$engine" <<<"$completion_words" || missing+=("engine $engine in $completion")
done
grep -qF "from 0 to $last_preset" <<<"$manual_text" ||
  missing+=("the preset numbers 0 to $last_preset in $manual")

if [ ${#missing[@]} -gt 0 ]; then
  echo "not documented:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
echo "documented: commands $(echo $commands), options $(echo $options), engines $(echo $engines)"
