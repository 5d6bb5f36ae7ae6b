# What the installers' tests share (installer_test.sh, msi_test.sh), sourced
# with $bits (32 or 64), $work (a directory of the test's own) and $objdump
# set: the checks and their count, and a fresh Wine prefix of that width in
# $work, removed with $work when the test ends; the registry keys the
# installers write, and helpers that look at the registry and the modules.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
# check_equal DESCRIPTION ACTUAL EXPECTED
check_equal() {
  if [ "$2" = "$3" ]; then ok "$1"; else fail "$1: [$2], not [$3]"; fi
}
# check DESCRIPTION COMMAND...: the command's success is the check's.
check() {
  local what=$1
  shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}

rm -rf "$work"
mkdir -p "$work"
# A home of its own, to show that Wine and the installer write nothing outside
# the prefix (the menu builder, which would, is off).
mkdir -p "$work/home"
export HOME=$work/home
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
# reg.exe, which `wine reg` starts, is the 32-bit one: on 64 bits it is told to
# look at the 64-bit registry, where the 64-bit SNMP service and agent read.
if [ "$bits" = 64 ]; then
  export WINEARCH=win64
  view=(/reg:64)
else
  export WINEARCH=win32
  view=()
fi
# The server's directory, which Debian's Wine names in the prefix and keeps
# in the temporary directory, goes with the prefix.
cleanup() {
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  local server
  server=$(cat "$WINEPREFIX/wineserver" 2>/dev/null)
  [[ "$server" == wine-* ]] && rm -rf "${TMPDIR:-/tmp}/$server"
  rm -rf "$work"
}
trap cleanup EXIT

echo "== a fresh $bits-bit Windows (Wine prefix $WINEPREFIX)"
wineboot --init >/dev/null 2>&1
wineserver -w
drive_c=$WINEPREFIX/drive_c
system=$drive_c/windows/system32
installed="$drive_c/Program Files/Zentiq/ztqagent"
[ "$bits" = 64 ] && format=pei-x86-64 || format=pei-i386

agents='HKLM\SYSTEM\CurrentControlSet\Services\SNMP\Parameters\ExtensionAgents'
agent_key='HKLM\SOFTWARE\Zentiq\KEXAgent\CurrentVersion'
alert_key='HKLM\System\CurrentControlSet\Services\ZTQALERT'
uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\ztqagent'

# The type and data of a registry value as `reg query` lists it ("REG_SZ
# text"); fails when the value is not there.
reg_value() {
  wine reg query "$1" /v "$2" "${view[@]}" 2>/dev/null | tr -d '\r' |
    awk -v name="$2" '{ line = $0; sub(/^    /, "", line) }
      index(line, name "    ") == 1 { line = substr(line, length(name) + 5); sub(/    /, " ", line); print line; found = 1 }
      END { exit !found }'
}
key_exists() { wine reg query "$1" "${view[@]}" >/dev/null 2>&1; }
key_missing() { ! key_exists "$1"; }
value_missing() { ! wine reg query "$1" /v "$2" "${view[@]}" >/dev/null 2>&1; }
# The format objdump gives a module.
module_format() { "$objdump" -f "$1" 2>/dev/null | sed -n 's/.*file format //p'; }
# A module with a version resource (type 16 in the first level of its
# resource directory).
has_version_resource() { "$objdump" -p "$1" 2>/dev/null | grep -q -E '^[0-9a-f]+   Entry: ID: 0x000010,'; }
# wait_until SECONDS COMMAND...: polls the command once a second.
wait_until() {
  local seconds=$1
  shift
  for ((i = 0; i < seconds; i++)); do
    "$@" && return 0
    sleep 1
  done
  return 1
}
# The whole exit code of a Windows command line (`wine` hands back 8 bits),
# through C:\ztqtest\exit_code.exe.
windows_exit_code() { wine 'C:\ztqtest\exit_code.exe' "$1" | tr -d '\r' | sed -n 's/^exit code //p'; }
