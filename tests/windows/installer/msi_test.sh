#!/usr/bin/env bash
# The Windows Installer package under Wine's msiexec, in a Wine prefix of its
# own made afresh in WORK (wine_machine.sh):
#
#   --bits 64  the x64 package: a silent installation (/qn) with the 64-bit
#              files and every value, a major upgrade to the next version
#              (one installation afterwards), the older package refused over
#              the newer one, and /x removing everything;
#   --bits 32  the x86 package on a 32-bit Windows: installation and removal.
#
# On 64 bits the x64 package also puts the 32-bit agent and stand-ins into
# SysWOW64, and Event Viewer's text of the agent's diagnostic is formatted
# from its registration (event_message).
#
# Usage: msi_test.sh --bits 32|64 --msi MSI
#          [--next-msi MSI --next-version X.Y.Z --exit-code EXE --event-message EXE]
#          --objdump OBJDUMP --enterprise E --work DIR
set -uo pipefail

while [ $# -gt 0 ]; do
  case "$1" in
    --bits) bits=$2 ;;
    --msi) msi=$2 ;;
    --next-msi) next_msi=$2 ;;
    --next-version) next_version=$2 ;;
    --exit-code) exit_code=$2 ;;
    --event-message) event_message=$2 ;;
    --objdump) objdump=$2 ;;
    --enterprise) enterprise=$2 ;;
    --work) work=$2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done

source "$(dirname "${BASH_SOURCE[0]}")/wine_machine.sh"

mkdir -p "$drive_c/ztqtest"
cp "$msi" "$drive_c/ztqtest/ztqagent.msi"
[ -n "${event_message:-}" ] && cp "$event_message" "$drive_c/ztqtest/event_message.exe"
products_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
# The installed products named ztqagent, by their uninstall entries.
products() { wine reg query "$products_key" /s "${view[@]}" 2>/dev/null | tr -d '\r'; }
installations() { products | grep -c -F 'DisplayName    REG_SZ    ztqagent SNMP extension agent'; }
# The versions of the installed products named ztqagent.
installed_versions() {
  products | awk '/^HKEY/ { name = 0 } /DisplayName    REG_SZ    ztqagent SNMP extension agent$/ { name = 1 }
    /DisplayVersion    REG_SZ/ { version = $3 } /^$/ { if (name) print version; name = 0; version = "" }'
}
agent_installed() {
  check_equal "ztqagent.dll in the system directory is the $bits-bit module" "$(module_format "$system/ztqagent.dll")" "$format"
  for file in ztqhci.dll ztqinit.dll ztqprofile.dll; do
    check "$file is in the system directory" [ -f "$system/$file" ]
  done
  for file in ztq-notify.exe README.txt mibs/ZTQ-AGENT-MIB.txt; do
    check "$file is in the installation directory" [ -f "$installed/$file" ]
  done
  check_equal "ExtensionAgents\\$enterprise names the agent's key" "$(reg_value "$agents" "$enterprise")" \
    'REG_SZ SOFTWARE\Zentiq\KEXAgent\CurrentVersion'
  check_equal "Pathname is %SystemRoot%\\System32\\ztqagent.dll, to be expanded" "$(reg_value "$agent_key" Pathname)" \
    'REG_EXPAND_SZ %SystemRoot%\System32\ztqagent.dll'
  check_equal "DrivePollFreq is 60" "$(reg_value "$alert_key" DrivePollFreq)" "REG_DWORD 0x3c"
  check_equal "the agent's event source names its message file" \
    "$(reg_value 'HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\SNMP' EventMessageFile)" \
    'REG_EXPAND_SZ %SystemRoot%\System32\ztqagent.dll'
  check_equal "one installation" "$(installations)" 1
  if [ "$bits" = 64 ]; then
    for file in ztqagent.dll ztqhci.dll ztqinit.dll ztqprofile.dll; do
      check_equal "SysWOW64\\$file is the 32-bit module" "$(module_format "$drive_c/windows/syswow64/$file")" pei-i386
    done
    check_equal "Event Viewer shows the agent's text" \
      "$(wine 'C:\ztqtest\event_message.exe' SNMP 1999 "disk C: checked" | tr -d '\r')" \
      "$(printf 'log Application\nmessage ztqagent SNMP extension agent: disk C: checked')"
  fi
}

echo "== msiexec /i, silently"
wine msiexec /i 'C:\ztqtest\ztqagent.msi' /qn
check "msiexec exits 0" [ $? -eq 0 ]
agent_installed

if [ "$bits" = 64 ]; then
  cp "$next_msi" "$drive_c/ztqtest/ztqagent-next.msi"
  cp "$exit_code" "$drive_c/ztqtest/exit_code.exe"
  echo "== a major upgrade to $next_version"
  wine msiexec /i 'C:\ztqtest\ztqagent-next.msi' /qn
  check "msiexec exits 0" [ $? -eq 0 ]
  agent_installed
  check_equal "the installation is version $next_version" "$(installed_versions)" "$next_version"
  echo "== the older package over the newer one"
  check_equal "msiexec refuses it (1603, a fatal error)" \
    "$(windows_exit_code 'msiexec /i C:\ztqtest\ztqagent.msi /qn')" 1603
  agent_installed
  echo "== msiexec /x"
  wine msiexec /x 'C:\ztqtest\ztqagent-next.msi' /qn
  check "msiexec exits 0" [ $? -eq 0 ]
else
  echo "== msiexec /x"
  wine msiexec /x 'C:\ztqtest\ztqagent.msi' /qn
  check "msiexec exits 0" [ $? -eq 0 ]
fi
for file in ztqagent.dll ztqhci.dll ztqinit.dll ztqprofile.dll; do
  check "$file is gone" [ ! -e "$system/$file" ]
  check "the 32-bit $file is gone" [ ! -e "$drive_c/windows/syswow64/$file" ]
done
check "the installation directory is gone" [ ! -e "$installed" ]
check "the registration is gone" value_missing "$agents" "$enterprise"
check "Pathname is gone" value_missing "$agent_key" Pathname
check "DrivePollFreq is gone" value_missing "$alert_key" DrivePollFreq
check "the event source's values are gone" \
  value_missing 'HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\SNMP' EventMessageFile
check_equal "no installation" "$(installations)" 0

if [ "$failures" -ne 0 ]; then
  echo "== $failures checks failed"
  exit 1
fi
echo "== every check passed"
