#!/usr/bin/env bash
# The Windows installer at work under Wine, in a Wine prefix of its own made
# afresh in WORK (and removed with WORK afterwards):
#
#   --bits 64  a 64-bit Windows with an SNMP service running (our stand-in,
#              snmp_service_harness, registered as the service "SNMP") and
#              another extension agent registered beside ours;
#   --bits 32  a 32-bit Windows without an SNMP service, where the maker's own
#              hardware libraries are installed (played by copies of the
#              stand-ins of --maker, each marked at its end).
#
# The installer runs silently; the files are where it puts them, of the
# system's width; `reg query` shows the keys; the agent is loaded through its
# registered "Pathname" as the SNMP service loads it, and its whole MIB
# walked; on 64 bits the service was restarted with the agent and sends an
# event that ztq-notify raised as a trap. The uninstaller runs silently, and
# what the installer added is gone while what it found stays. On 32 bits the
# .reg file beside the installer then writes the same values as the installer.
#
# Event Viewer's texts: the agent's messages are formatted, as Event Viewer
# does, from what the installer registered (event_message): added to the SNMP
# service's own source in the System log on 64 bits, a source made in the
# Application log on 32 bits; the uninstaller puts either back.
#
# Usage: installer_test.sh --bits 32|64 --setup EXE --reg FILE --harness EXE --event-message EXE
#          --profile JSON --objdump OBJDUMP --enterprise E --version X.Y.Z --work DIR
#          [--maker DIR] [--holder EXE --exit-code EXE --notify32 EXE]
#          [--osslsigncode OSSLSIGNCODE --signing-ca CERT]   (the build signs)
#
# On 64 bits the installer also meets what an update meets: ztqagent.dll held
# by another process as a loaded DLL is held (file_holder), so that it is
# replaced when Windows restarts (wineboot plays the restart) and the
# installer says 3010; a file it cannot write (2, and the recorded version
# stays); a newer version installed (1638 unless /FORCE);
# and the uninstaller, run in place, with the DLL in use (3010).
set -uo pipefail

while [ $# -gt 0 ]; do
  case "$1" in
    --bits) bits=$2 ;;
    --setup) setup=$2 ;;
    --reg) regfile=$2 ;;
    --harness) harness=$2 ;;
    --event-message) event_message=$2 ;;
    --profile) profile=$2 ;;
    --objdump) objdump=$2 ;;
    --enterprise) enterprise=$2 ;;
    --version) version=$2 ;;
    --work) work=$2 ;;
    --maker) maker=$2 ;;
    --holder) holder=$2 ;;
    --exit-code) exit_code=$2 ;;
    --notify32) notify32=$2 ;;
    --osslsigncode) osslsigncode=$2 ;;
    --signing-ca) signing_ca=$2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done

source "$(dirname "${BASH_SOURCE[0]}")/wine_machine.sh"

eventlog='HKLM\SYSTEM\CurrentControlSet\Services\EventLog'
service_messages='%SystemRoot%\System32\snmp.exe'
agent_messages='%SystemRoot%\System32\ztqagent.dll'
# What Event Viewer shows for the agent's diagnostic (source "SNMP", event
# 1999) with TEXT: "log LOG" and "message ...".
event_text() { wine 'C:\ztqtest\event_message.exe' SNMP 1999 "$1" | tr -d '\r'; }

log_count() { [ -f "$work/service.log" ] && grep -c -F -- "$1" "$work/service.log" || echo 0; }
log_has_at_least() { [ "$(log_count "$2")" -ge "$1" ]; }

mkdir -p "$drive_c/ztqtest"
cp "$harness" "$drive_c/ztqtest/snmp_service_harness.exe"
cp "$event_message" "$drive_c/ztqtest/event_message.exe"
if [ -n "${holder:-}" ]; then
  cp "$holder" "$drive_c/ztqtest/file_holder.exe"
  cp "$exit_code" "$drive_c/ztqtest/exit_code.exe"
  cp "$notify32" "$drive_c/ztqtest/ztq-notify32.exe"
  cp "$setup" "$drive_c/ztqtest/setup.exe"
fi
# The hardware profile where the stand-ins look for it, beside their DLLs.
cp "$profile" "$system/hardware.json"

maker_libraries=(ztqhci.dll ztqinit.dll ztqprofile.dll)
marker="the maker's own library"
maker_marked() { [ -f "$system/$1" ] && [ "$(tail -c ${#marker} "$system/$1")" = "$marker" ]; }
if [ "$bits" = 32 ]; then
  echo "== the maker's hardware libraries are installed"
  for library in "${maker_libraries[@]}"; do
    { cat "$maker/$library"; printf '%s' "$marker"; } >"$system/$library"
  done
fi

if [ "$bits" = 64 ]; then
  echo "== the SNMP service runs, and another agent is registered"
  wine sc create SNMP binpath= 'C:\ztqtest\snmp_service_harness.exe service Z:'"${work//\//\\}"'\service.log' >/dev/null
  wine reg add "$agents" /v 1 /t REG_SZ /d 'SOFTWARE\Other\Agent\CurrentVersion' /f >/dev/null
  # The SNMP service's own event source, with its own message file.
  wine reg add "$eventlog\System\SNMP" /v EventMessageFile /t REG_EXPAND_SZ /d "$service_messages" /f >/dev/null
  wine sc start SNMP >/dev/null
  check "the service started with no agent of ours" wait_until 60 log_has_at_least 1 "started with 0 agents"
fi

check "the installer carries a version resource" has_version_resource "$setup"
echo "== the installer, silently"
wine "$setup" /S
check "the installer exits 0" [ $? -eq 0 ]

for module in ztqagent.dll ztqhci.dll ztqinit.dll ztqprofile.dll; do
  check_equal "C:\\windows\\system32\\$module is the $bits-bit module" "$(module_format "$system/$module")" "$format"
done
if [ "$bits" = 32 ]; then
  for library in "${maker_libraries[@]}"; do
    check "the maker's $library is kept, no stand-in over it" maker_marked "$library"
  done
fi
check_equal "ztq-notify.exe is the $bits-bit program" "$(module_format "$installed/ztq-notify.exe")" "$format"
for file in uninstall.exe README.txt mibs/ZTQ-AGENT-MIB.txt; do
  check "$file is in the installation directory" [ -f "$installed/$file" ]
done
check "the uninstaller carries a version resource" has_version_resource "$installed/uninstall.exe"
if [ -n "${signing_ca:-}" ]; then
  check "the uninstaller is signed" bash "$(dirname "${BASH_SOURCE[0]}")/../check_signatures.sh" \
    "$osslsigncode" "$signing_ca" "$installed/uninstall.exe"
fi
help=$(wine 'C:\Program Files\Zentiq\ztqagent\ztq-notify.exe' --help | tr -d '\r')
check "ztq-notify's help speaks of the SNMP service and the Windows accounts" \
  grep -q -F 'SNMP service sends as a trap' <<<"$help"
check "and not of the Linux build's prefix or producers' group" \
  bash -c '! grep -q -i -E "prefix|producergroup|producers. group" <<<"$1"' help "$help"
if [ "$bits" = 64 ]; then
  for module in ztqagent.dll ztqhci.dll ztqinit.dll ztqprofile.dll; do
    check_equal "C:\\windows\\syswow64\\$module is the 32-bit module, for 32-bit programs" \
      "$(module_format "$drive_c/windows/syswow64/$module")" pei-i386
  done
fi

echo "== the registry"
registration=$(reg_value "$agents" "$enterprise")
check_equal "ExtensionAgents\\$enterprise names the agent's key" "$registration" 'REG_SZ SOFTWARE\Zentiq\KEXAgent\CurrentVersion'
pathname=$(reg_value "$agent_key" Pathname)
check_equal "Pathname is %SystemRoot%\\System32\\ztqagent.dll" "$pathname" 'REG_EXPAND_SZ %SystemRoot%\System32\ztqagent.dll'
poll=$(reg_value "$alert_key" DrivePollFreq)
check_equal "DrivePollFreq is 60" "$poll" "REG_DWORD 0x3c"
check_equal "the uninstall entry names the version" "$(reg_value "$uninstall_key" DisplayVersion)" "REG_SZ $version"
check_equal "the uninstall entry can uninstall silently" "$(reg_value "$uninstall_key" QuietUninstallString)" 'REG_SZ "C:\Program Files\Zentiq\ztqagent\uninstall.exe" /S'
if [ "$bits" = 64 ]; then
  check_equal "the other agent's registration stays" "$(reg_value "$agents" 1)" 'REG_SZ SOFTWARE\Other\Agent\CurrentVersion'
  check "nothing went to the 32-bit registry view" bash -c "! wine reg query 'HKLM\\SOFTWARE\\Zentiq' /reg:32 >/dev/null 2>&1"
fi

echo "== Event Viewer's texts"
if [ "$bits" = 64 ]; then
  check_equal "the agent's message file is added to the SNMP service's source" \
    "$(reg_value "$eventlog\System\SNMP" EventMessageFile)" "REG_EXPAND_SZ $service_messages;$agent_messages"
  check_equal "Event Viewer shows the agent's text in the System log" "$(event_text "disk C: checked")" \
    "$(printf 'log System\nmessage ztqagent SNMP extension agent: disk C: checked')"
else
  check_equal "the agent's event source is made in the Application log" \
    "$(reg_value "$eventlog\Application\SNMP" EventMessageFile)" "REG_EXPAND_SZ $agent_messages"
  check_equal "for every type of entry" "$(reg_value "$eventlog\Application\SNMP" TypesSupported)" "REG_DWORD 0x7"
  check_equal "Event Viewer shows the agent's text in the Application log" "$(event_text "disk C: checked")" \
    "$(printf 'log Application\nmessage ztqagent SNMP extension agent: disk C: checked')"
fi

if [ "$bits" = 64 ]; then
  check "the service was restarted and loaded the agent" wait_until 60 log_has_at_least 1 "started with 1 agents"
  check "it loaded the installed 64-bit DLL through Pathname" \
    grep -q -F "agent $enterprise (SOFTWARE\\Zentiq\\KEXAgent\\CurrentVersion): loaded C:\\windows\\System32\\ztqagent.dll, view 1.3.6.1.4.1.$enterprise" "$work/service.log"
fi

if [ "$bits" = 64 ]; then
  echo "== an event raised with ztq-notify leaves the service as a trap"
  wine 'C:\Program Files\Zentiq\ztqagent\ztq-notify.exe' --text "installed and listening"
  check "ztq-notify exits 0" [ $? -eq 0 ]
  check "the service sent trap 11003 with the text" \
    wait_until 60 log_has_at_least 1 "\"installed and listening\""
  check "from the enterprise, specific trap 11003" grep -q -F "trap 1.3.6.1.4.1.$enterprise 6 11003 |" "$work/service.log"
  # A 32-bit program, which loads the agent of SysWOW64.
  wine 'C:\ztqtest\ztq-notify32.exe' --text "from a 32-bit program"
  check "the 32-bit ztq-notify exits 0" [ $? -eq 0 ]
  check "the 64-bit service sent its event as a trap" \
    wait_until 60 log_has_at_least 1 "\"from a 32-bit program\""
fi

# One SNMP service at a time: the agent's start-up in a second process finds
# the trap event that the running service made, and fails.
if [ "$bits" = 64 ]; then
  wine sc stop SNMP >/dev/null
  check "the service stops" wait_until 60 log_has_at_least 2 "stopped"
fi
echo "== the agent, loaded as the SNMP service loads it, walked"
wine 'C:\ztqtest\snmp_service_harness.exe' walk 'C:\ztqtest\walk.txt' | tr -d '\r' | tee "$work/walk-summary.txt"
check "the walk loads the agent and reaches the end of its view" [ "${PIPESTATUS[0]}" -eq 0 ]
instances=$(sed -n "s/^walked 1\.3\.6\.1\.4\.1\.$enterprise: \([0-9]*\) instances, to the end of the view$/\1/p" "$work/walk-summary.txt")
check "the whole MIB answers (${instances:-no} instances)" [ "${instances:-0}" -gt 300 ]
walk=$drive_c/ztqtest/walk.txt
IFS=. read -r major minor patch <<<"$version"
expected_version="$major.$minor"
[ "$patch" != 0 ] && expected_version="$expected_version.$patch"
check "the agent's module entry is the installed file's version ($expected_version)" \
  grep -q -x -F "1.3.6.1.4.1.$enterprise.1.2.1.4.2.1.3.0 = STRING \"$expected_version\"" "$walk"
check "the hardware comes from the profile beside the stand-ins" grep -q -F 'Pentium(R) III' "$walk"

if [ "$bits" = 64 ]; then
  wine sc start SNMP >/dev/null
  check "the service starts again with the agent" wait_until 60 log_has_at_least 2 "started with 1 agents"
fi

if [ "$bits" = 64 ]; then
  echo "== the installer again, over the installation"
  wine "$setup" /S
  check "the installer exits 0" [ $? -eq 0 ]
  registrations=$(wine reg query "$agents" "${view[@]}" | tr -d '\r' | grep -c -F 'REG_SZ    SOFTWARE\Zentiq\KEXAgent\CurrentVersion')
  check_equal "the agent is registered once" "$registrations" 1
  check "the service was restarted with the agent" wait_until 60 log_has_at_least 3 "started with 1 agents"
fi

# hold open|load FILE: another process holds the Windows path FILE, open for
# reading and sharing only reading, or loaded as a DLL, until release.
hold() {
  rm -f "$drive_c/ztqtest/held" "$drive_c/ztqtest/release"
  wine 'C:\ztqtest\file_holder.exe' "$1" "$2" 'C:\ztqtest\held' 'C:\ztqtest\release' &
  holder_pid=$!
  wait_until 60 [ -f "$drive_c/ztqtest/held" ]
}
release() { touch "$drive_c/ztqtest/release"; wait "$holder_pid"; }
session_manager='HKLM\System\CurrentControlSet\Control\Session Manager'
pending_renames() { wine reg query "$session_manager" /v PendingFileRenameOperations 2>/dev/null | tr -d '\r'; }
pending_mentions() { pending_renames | grep -q -i -F "$1"; }
nothing_pending() { ! pending_renames | grep -q -i -F ztq; }
# Windows restarting: wineboot carries out the renames and deletions that
# wait for it.
restart_windows() { wine wineboot -r >/dev/null 2>&1; wineserver -w; }
marked() { [ "$(tail -c ${#marker} "$1")" = "$marker" ]; }
unmarked() { ! marked "$1"; }

# The service's log from here on: mark_log notes how far it is, and
# logged_again TEXT waits for TEXT to appear after the mark.
mark_log() { log_mark_stopped=$(log_count "stopped"); log_mark_started=$(log_count "started with"); }
logged_again() {
  local seen
  [ "$1" = stopped ] && seen=$log_mark_stopped || seen=$log_mark_started
  wait_until 60 log_has_at_least $((seen + 1)) "$1"
}
stop_service() { mark_log; wine sc stop SNMP >/dev/null; check "the service stops" logged_again stopped; }
start_service() { mark_log; wine sc start SNMP >/dev/null; check "the service starts again" logged_again "started with"; }

if [ "$bits" = 64 ]; then
  echo "== an update while another process holds ztqagent.dll"
  printf '%s' "$marker" >>"$system/ztqagent.dll"
  check "the holder holds ztqagent.dll" hold open 'C:\windows\system32\ztqagent.dll'
  mark_log
  check_equal "the installer exits 3010, a restart needed" "$(windows_exit_code 'C:\ztqtest\setup.exe /S')" 3010
  check "the service was restarted" logged_again "started with"
  check "the old DLL stays until the restart" marked "$system/ztqagent.dll"
  check "the replacement waits for the restart" pending_mentions 'ztqagent.dll.new'
  check_equal "the uninstall entry names the new version" "$(reg_value "$uninstall_key" DisplayVersion)" "REG_SZ $version"
  release
  stop_service
  restart_windows
  check "after the restart the new DLL is in place" unmarked "$system/ztqagent.dll"
  check_equal "and is the 64-bit module" "$(module_format "$system/ztqagent.dll")" "$format"
  check "nothing is left beside it" [ ! -e "$system/ztqagent.dll.new" ]
  check "nothing waits for a restart any more" nothing_pending
  start_service

  echo "== an update while a program that raises events has ztqagent.dll loaded"
  check "the holder has ztqagent.dll loaded" hold load 'C:\windows\system32\ztqagent.dll'
  check_equal "the installer exits 3010, a restart needed" "$(windows_exit_code 'C:\ztqtest\setup.exe /S')" 3010
  check "the loaded DLL was renamed aside" [ -e "$system/ztqagent.dll.1.old" ]
  check_equal "the new one is in place at once" "$(module_format "$system/ztqagent.dll")" "$format"
  check "the renamed one is deleted at the restart" pending_mentions 'ztqagent.dll.1.old'
  release
  stop_service
  restart_windows
  check "after the restart it is gone" [ ! -e "$system/ztqagent.dll.1.old" ]
  start_service

  # README.txt held, and the place for its replacement taken by a directory.
  echo "== an update that cannot write one of its files"
  wine reg add "$uninstall_key" /v DisplayVersion /t REG_SZ /d 0.9.0 /f "${view[@]}" >/dev/null
  mkdir "$installed/README.txt.new"
  check "the holder holds README.txt" hold open 'C:\Program Files\Zentiq\ztqagent\README.txt'
  mark_log
  check_equal "the installer exits 2" "$(windows_exit_code 'C:\ztqtest\setup.exe /S')" 2
  release
  rmdir "$installed/README.txt.new"
  check_equal "the recorded version stays the earlier one" "$(reg_value "$uninstall_key" DisplayVersion)" "REG_SZ 0.9.0"
  check "the service runs again" logged_again "started with"

  echo "== a newer version installed"
  wine reg add "$uninstall_key" /v DisplayVersion /t REG_SZ /d 99.0.0 /f "${view[@]}" >/dev/null
  check_equal "the installer refuses the downgrade with 1638" "$(windows_exit_code 'C:\ztqtest\setup.exe /S')" 1638
  check_equal "the newer version's entry stays" "$(reg_value "$uninstall_key" DisplayVersion)" "REG_SZ 99.0.0"
  mark_log
  wine "$setup" /S /FORCE
  check_equal "with /FORCE it installs" "$?" 0
  check_equal "and records its own version" "$(reg_value "$uninstall_key" DisplayVersion)" "REG_SZ $version"
  check "the service was restarted" logged_again "started with"
fi

if [ "$bits" = 64 ]; then
  # In place (as a deployment tool that waits for the end runs it), with the
  # DLL in use: it is deleted at the restart; the uninstaller, running, stays
  # for the deployment tool to remove.
  echo "== the uninstaller, silently and in place, while another process holds ztqagent.dll"
  check "the holder holds ztqagent.dll" hold open 'C:\windows\system32\ztqagent.dll'
  check_equal "the uninstaller exits 3010, a restart needed" \
    "$(windows_exit_code '"C:\Program Files\Zentiq\ztqagent\uninstall.exe" /S _?=C:\Program Files\Zentiq\ztqagent')" 3010
  check "its entry is gone" key_missing "$uninstall_key"
  check "the DLL's deletion waits for the restart" pending_mentions 'ztqagent.dll'
  release
  stop_service
  restart_windows
  check_equal "nothing but the uninstaller is left in the installation directory" \
    "$(cd "$installed" && find . -mindepth 1 ! -name uninstall.exe)" ""
  rm -rf "$drive_c/Program Files/Zentiq"
  wine sc start SNMP >/dev/null
else
  # The uninstaller runs from a copy of itself and returns at once: its work is
  # done when its own entry is gone.
  echo "== the uninstaller, silently"
  wine 'C:\Program Files\Zentiq\ztqagent\uninstall.exe' /S
  check "the uninstaller exits 0" [ $? -eq 0 ]
  uninstalled() { [ ! -e "$installed/uninstall.exe" ] && key_missing "$uninstall_key"; }
  check "the uninstaller finishes" wait_until 120 uninstalled
fi

if [ "$bits" = 32 ]; then
  check "ztqagent.dll is gone" [ ! -e "$system/ztqagent.dll" ]
  for library in "${maker_libraries[@]}"; do
    check "the maker's $library stays" maker_marked "$library"
  done
else
  for module in ztqagent.dll ztqhci.dll ztqinit.dll ztqprofile.dll; do
    check "$module is gone" [ ! -e "$system/$module" ]
    check "the 32-bit $module is gone" [ ! -e "$drive_c/windows/syswow64/$module" ]
  done
fi
check "the installation directory is gone, with its Zentiq folder" [ ! -e "$drive_c/Program Files/Zentiq" ]
check "the administrator's hardware profile stays" [ -f "$system/hardware.json" ]
check "the agent's registration is gone" value_missing "$agents" "$enterprise"
check "the agent's key is gone" key_missing "$agent_key"
check "the ZTQALERT key it made is gone" key_missing "$alert_key"
if [ "$bits" = 64 ]; then
  check_equal "the SNMP service's event source has its own message file alone again" \
    "$(reg_value "$eventlog\System\SNMP" EventMessageFile)" "REG_EXPAND_SZ $service_messages"
else
  check "the event source it made is gone" key_missing "$eventlog\Application\SNMP"
fi
# The agent keeps the machine's GUID under Software\Zentiq (made at the walk's
# first GUID request): the machine's identity outlives the installation.
check "the computer's GUID stays" key_exists 'HKLM\Software\Zentiq\ComputerID'
if [ "$bits" = 64 ]; then
  check_equal "the other agent's registration stays" "$(reg_value "$agents" 1)" 'REG_SZ SOFTWARE\Other\Agent\CurrentVersion'
  check "the SNMP service's key stays" key_exists 'HKLM\SYSTEM\CurrentControlSet\Services\SNMP'
  check "the service was restarted without the agent" wait_until 60 log_has_at_least 2 "started with 0 agents"
  check "nothing waits for a restart any more" nothing_pending
  wine sc stop SNMP >/dev/null
else
  check "the SNMP keys it made are gone" key_missing 'HKLM\SYSTEM\CurrentControlSet\Services\SNMP'
fi

if [ "$bits" = 64 ]; then
  # The reg.exe that `wine reg` runs is the 32-bit one, as the reg and
  # regedit of SysWOW64 are: without /reg:64 the agent's key goes to the
  # 32-bit view, where the 64-bit service never looks.
  echo "== the .reg file, imported by a 32-bit reg"
  cp "$regfile" "$drive_c/ztqtest/ztqagent.reg"
  wine reg import 'C:\ztqtest\ztqagent.reg' >/dev/null 2>&1
  check "without /reg:64 Pathname lands in the 32-bit view" \
    bash -c "wine reg query '$agent_key' /v Pathname /reg:32 >/dev/null 2>&1"
  check "and not where the 64-bit service reads it" value_missing "$agent_key" Pathname
  wine reg delete 'HKLM\SOFTWARE\Zentiq\KEXAgent' /f /reg:32 >/dev/null 2>&1
  wine reg import 'C:\ztqtest\ztqagent.reg' /reg:64 >/dev/null 2>&1
  check_equal "with /reg:64: ExtensionAgents\\$enterprise as the installer wrote it" "$(reg_value "$agents" "$enterprise")" "$registration"
  check_equal "with /reg:64: Pathname as the installer wrote it" "$(reg_value "$agent_key" Pathname)" "$pathname"
  check_equal "with /reg:64: DrivePollFreq as the installer wrote it" "$(reg_value "$alert_key" DrivePollFreq)" "$poll"
fi

if [ "$bits" = 32 ]; then
  echo "== the .reg file beside the installer writes the same values"
  cp "$regfile" "$drive_c/ztqtest/ztqagent.reg"
  wine regedit /S 'C:\ztqtest\ztqagent.reg'
  check_equal "ExtensionAgents\\$enterprise as the installer wrote it" "$(reg_value "$agents" "$enterprise")" "$registration"
  check_equal "Pathname as the installer wrote it" "$(reg_value "$agent_key" Pathname)" "$pathname"
  check_equal "DrivePollFreq as the installer wrote it" "$(reg_value "$alert_key" DrivePollFreq)" "$poll"
fi

check_equal "nothing was written outside the Wine prefix" "$(find "$work/home" -mindepth 1 | head -3)" ""

if [ "$failures" -ne 0 ]; then
  echo "== $failures checks failed; the SNMP service's log:"
  [ -f "$work/service.log" ] && cat "$work/service.log"
  exit 1
fi
echo "== every check passed"
