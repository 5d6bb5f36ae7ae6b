#!/bin/sh
# Regenerates snmp.yml from generator.yml and the source module into a
# temporary folder and compares it with the copy in the tree.
set -eu
prometheus_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/ztq-snmp-yml-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$prometheus_dir/regenerate" --output "$work/snmp.yml" >/dev/null
if ! diff -u "$prometheus_dir/snmp.yml" "$work/snmp.yml"; then
  echo "monitoring/prometheus/snmp.yml is not what generator.yml and the MIB module give:" \
       "run monitoring/prometheus/regenerate and commit the result" >&2
  exit 1
fi
