#!/usr/bin/env bash
# Makes the Debian package (scripts/package.sh) and checks it as Debian's maintainers would:
# lintian with no error or warning, the files in their places, the unpacked chromaplane-cli
# running from a temporary root and writing the same bytes as the build's own, the manual
# pages free of formatter warnings, the desktop entry and the AppStream metadata valid, the
# completion answering. Nothing is installed on this machine. Run by test.sh, after
# scripts/deps.sh and the release build.
set -euo pipefail
cd "$(dirname "$0")/.."

deb=$(bash scripts/package.sh --no-deps | tail -n 1)
echo "package: $deb"

# A tag that is not an error or a warning (info, pedantic) does not fail the check; a warning
# that is accepted goes in an override file with its reason.
lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2)

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

status=0
fail() {
  echo "package: $*" >&2
  status=1
}

# path in the package, one a line
expected_files=(
  usr/bin/chromaplane
  usr/bin/chromaplane-cli
  usr/share/man/man1/chromaplane.1.gz
  usr/share/man/man1/chromaplane-cli.1.gz
  usr/share/bash-completion/completions/chromaplane-cli
  usr/share/applications/chromaplane.desktop
  usr/share/metainfo/org.example.chromaplane.Chromaplane.metainfo.xml
  usr/share/icons/hicolor/16x16/apps/chromaplane.png
  usr/share/icons/hicolor/48x48/apps/chromaplane.png
  usr/share/icons/hicolor/256x256/apps/chromaplane.png
  usr/share/doc/chromaplane/copyright
  usr/share/doc/chromaplane/changelog.gz
)
for file in "${expected_files[@]}"; do
  [ -f "$root/$file" ] || fail "$file is missing"
done

# The package's version is the programs' version.
version=$(dpkg-deb -f "$deb" Version)
cli_version=$("$root/usr/bin/chromaplane-cli" --version)
[ "$cli_version" = "chromaplane-cli $version" ] ||
  fail "the package is version $version, the unpacked tool says '$cli_version'"

# The unpacked tool renders what the build's tool renders, byte for byte (Software text
# included).
"$root/usr/bin/chromaplane-cli" render --preset 1 --width 96 --output "$root/unpacked.png" >/dev/null
build/cli/chromaplane-cli render --preset 1 --width 96 --output "$root/built.png" >/dev/null
cmp -s "$root/unpacked.png" "$root/built.png" ||
  fail "the unpacked chromaplane-cli writes another picture than build/cli/chromaplane-cli"
grep -qaF "Chromaplane $version" "$root/unpacked.png" ||
  fail "the picture does not name Chromaplane $version"

if missing=$(ldd "$root/usr/bin/chromaplane" | grep 'not found'); then
  fail "the unpacked window lacks libraries: $missing"
fi

for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

desktop-file-validate "$root/usr/share/applications/chromaplane.desktop" ||
  fail "the desktop entry is not valid"
appstreamcli validate --no-net --explain \
  "$root/usr/share/metainfo/org.example.chromaplane.Chromaplane.metainfo.xml" >/dev/null ||
  fail "the AppStream metadata is not valid"

# The completion, loaded as bash-completion loads it, offers the engines after --engine.
completion=$(PATH="$root/usr/bin:$PATH" bash -c '
  source /usr/share/bash-completion/bash_completion
  source "$1"
  COMP_WORDS=(chromaplane-cli render --engine "")
  COMP_CWORD=3
  COMP_LINE="chromaplane-cli render --engine "
  COMP_POINT=${#COMP_LINE}
  _chromaplane_cli
  echo "${COMPREPLY[*]}"' bash "$root/usr/share/bash-completion/completions/chromaplane-cli")
[ "$completion" = "scalar avx2 avx512 auto" ] ||
  fail "the completion offers '$completion' after --engine"

[ "$status" -eq 0 ] && echo "package: checked"
exit "$status"
