#!/bin/sh
# regenerate as installed and as it treats the file it writes:
#   regenerate_test.sh BUILD_DIR SNMP_YML
# - `cmake --install` lays it down with generator.yml, and the installed one
#   makes the build's snmp.yml from the installed MIB modules alone;
# - a new output is made with mode 0640; an existing one keeps its mode and
#   group (it holds the community).
set -eu
build=$1
expected=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/ztq-regenerate-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

cmake --install "$build" --prefix "$work/usr" >/dev/null
installed=$work/usr/share/ztqagent/monitoring/prometheus
[ -x "$installed/regenerate" ] || fail "regenerate is not installed as a program in $installed"
[ -f "$installed/generator.yml" ] || fail "generator.yml is not installed in $installed"
# The installed script with its defaults (the installed MIB modules), and
# no source tree to fall back on.
env -u ZTQ_IETF_MIB_DIR "$installed/regenerate" --generator "$installed/generator.yml" \
    --output "$work/new/snmp.yml" >/dev/null || fail "the installed regenerate failed"
cmp -s "$work/new/snmp.yml" "$expected" || fail "the installed regenerate does not make $expected"
mode=$(stat -c %a "$work/new/snmp.yml")
[ "$mode" = 640 ] || fail "a new snmp.yml has mode $mode, expected 640"

# An existing output keeps its mode and group, whichever they are.
for case in "600 $(id -g)" "640 $(id -g)" "660 $(id -g)"; do
  set -- $case
  target=$work/kept-$1/snmp.yml
  mkdir -p "$(dirname "$target")"
  echo "old" > "$target"
  chmod "$1" "$target"
  chgrp "$2" "$target"
  "$installed/regenerate" --generator "$installed/generator.yml" --output "$target" >/dev/null
  got=$(stat -c '%a %g' "$target")
  [ "$got" = "$1 $2" ] || fail "snmp.yml of mode $1 and group $2 became $got"
  cmp -s "$target" "$expected" || fail "snmp.yml of mode $1 was not rewritten"
done
# Another group than the caller's, where the caller may give it (root).
if [ "$(id -u)" = 0 ]; then
  other=$(getent group daemon | cut -d: -f3)
  target=$work/other-group/snmp.yml
  mkdir -p "$(dirname "$target")"
  echo "old" > "$target"
  chmod 640 "$target"
  chgrp "$other" "$target"
  "$installed/regenerate" --generator "$installed/generator.yml" --output "$target" >/dev/null
  got=$(stat -c '%a %g' "$target")
  [ "$got" = "640 $other" ] || fail "snmp.yml of group $other became $got"
fi
# Nothing is left behind beside the output.
leftovers=$(find "$work/new" "$work"/kept-* -name '.snmp.yml.*' | wc -l)
[ "$leftovers" = 0 ] || fail "$leftovers temporary file(s) left beside the output"
exit $failed
