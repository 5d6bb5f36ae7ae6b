; The Windows installer of ztqagent, built on Linux with makensis from the two
; Windows builds (packaging/windows/CMakeLists.txt passes these defines):
;   VERSION, VERSION4  the project's version (1.0.0), and in four parts
;   ENTERPRISE         the private enterprise number, which names the agent's
;                      registration with the SNMP service
;   BIN32, BIN64       the module directories of the 32-bit and 64-bit builds
;   SOURCE             the source tree (the MIB module, docs/windows.md)
;   OUTFILE            the installer to write
;   SIGN               (when the build signs) the command that signs a file in
;                      place: the uninstaller and the installer are signed
;                      as makensis writes them
;
; It installs the DLL that fits the running Windows (64-bit on a 64-bit
; system, 32-bit on a 32-bit one) into the system directory, where the SNMP
; service's loader finds it and its libraries, registers it with the SNMP
; service and restarts the service when it runs. What it creates is noted in
; its uninstall key, and the uninstaller removes exactly that. /S runs either
; silently. docs/windows.md describes all of it for administrators.
;
; Exit codes (both): 0 done; 3010 done, but a file in use is replaced or
; removed only when Windows restarts; 2 not done (no administrator, or a file
; that could not be written); 1 cancelled; 1638 (installer) a newer version
; is installed and /FORCE was not given.
Unicode true
SetCompressor /SOLID lzma
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include WordFunc.nsh

!define AGENT_KEY "SOFTWARE\Zentiq\KEXAgent\CurrentVersion"
!define KEXAGENT_KEY "SOFTWARE\Zentiq\KEXAgent"
!define ZENTIQ_KEY "SOFTWARE\Zentiq"
!define SNMP_KEY "SYSTEM\CurrentControlSet\Services\SNMP"
!define SNMP_PARAMETERS_KEY "SYSTEM\CurrentControlSet\Services\SNMP\Parameters"
!define EXTENSION_AGENTS_KEY "SYSTEM\CurrentControlSet\Services\SNMP\Parameters\ExtensionAgents"
!define ALERT_KEY "System\CurrentControlSet\Services\ZTQALERT"
!define UNINSTALL_KEY "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\ztqagent"
; The SNMP service expands the REG_EXPAND_SZ; the agent reads the same value
; for its own module entry and resolves %SystemRoot% itself.
!define PATHNAME "%SystemRoot%\System32\ztqagent.dll"
!define DRIVE_POLL_FREQ 60
; The event logs' sources. The agent writes with the SNMP service's source,
; "SNMP"; its texts are in ztqagent.dll's message table.
!define EVENTLOG_KEY "SYSTEM\CurrentControlSet\Services\EventLog"
!define MESSAGE_FILE "%SystemRoot%\System32\ztqagent.dll"
; EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE
!define TYPES_SUPPORTED 7

; Service control manager access and states (winsvc.h).
!define SC_MANAGER_CONNECT 0x0001
!define SERVICE_CONTROL_ACCESS 0x0034 ; SERVICE_QUERY_STATUS | SERVICE_START | SERVICE_STOP
!define SERVICE_CONTROL_STOP 1
!define SERVICE_STOPPED 1
!define SERVICE_START_PENDING 2
!define SERVICE_RUNNING 4

; Exit codes beyond NSIS's own 0, 1 and 2 (the values Windows Installer uses).
!define EXIT_REBOOT_REQUIRED 3010
!define EXIT_NEWER_INSTALLED 1638

!ifdef SIGN
!uninstfinalize '${SIGN} "%1"'
!finalize '${SIGN} "%1"'
!endif

Name "ztqagent ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show
VIProductVersion ${VERSION4}
VIFileVersion ${VERSION4}
VIAddVersionKey /LANG=1033 ProductName "ztqagent"
VIAddVersionKey /LANG=1033 CompanyName "Zentiq"
VIAddVersionKey /LANG=1033 FileDescription "ztqagent SNMP extension agent setup"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 LegalCopyright "Zentiq"

Page directory SkipDirectoryOnUpgrade
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var snmpInstalled
Var snmpWasRunning
; Set when a file could not be written at all (the installer fails with 2).
Var writeFailed

; ---------------------------------------------------------------------------
; Helpers, for the installer and (prefixed un.) the uninstaller.

!macro HELPERS un
; Stops the SNMP service when it runs, so that it lets go of the agent's DLL.
; $snmpInstalled: the service exists; $snmpWasRunning: it ran and was stopped.
Function ${un}StopSnmpService
  StrCpy $snmpInstalled 0
  StrCpy $snmpWasRunning 0
  System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i ${SC_MANAGER_CONNECT}) p .r0'
  ${If} $0 P= 0
    DetailPrint "The service control manager cannot be reached"
    Return
  ${EndIf}
  System::Call 'advapi32::OpenServiceW(p r0, w "SNMP", i ${SERVICE_CONTROL_ACCESS}) p .r1'
  ${If} $1 P<> 0
    StrCpy $snmpInstalled 1
    System::Call '*(&i28) p .r2'
    System::Call 'advapi32::QueryServiceStatus(p r1, p r2) i .r3'
    System::Call '*$2(i .r5, i .r4)'
    ${If} $3 = 0
      StrCpy $4 ${SERVICE_STOPPED}
    ${EndIf}
    ${If} $4 = ${SERVICE_RUNNING}
    ${OrIf} $4 = ${SERVICE_START_PENDING}
      DetailPrint "Stopping the SNMP service"
      System::Call 'advapi32::ControlService(p r1, i ${SERVICE_CONTROL_STOP}, p r2) i .r3'
      StrCpy $snmpWasRunning 1
      ; At most a minute.
      StrCpy $6 0
      ${Do}
        System::Call 'advapi32::QueryServiceStatus(p r1, p r2) i .r3'
        System::Call '*$2(i .r5, i .r4)'
        ${IfThen} $4 = ${SERVICE_STOPPED} ${|} ${ExitDo} ${|}
        IntOp $6 $6 + 1
        ${If} $6 > 120
          DetailPrint "The SNMP service did not stop within a minute"
          ${ExitDo}
        ${EndIf}
        Sleep 500
      ${Loop}
    ${EndIf}
    System::Free $2
    System::Call 'advapi32::CloseServiceHandle(p r1)'
  ${EndIf}
  System::Call 'advapi32::CloseServiceHandle(p r0)'
FunctionEnd

; Starts the SNMP service again when StopSnmpService stopped it.
Function ${un}StartSnmpService
  ${If} $snmpWasRunning <> 1
    Return
  ${EndIf}
  System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i ${SC_MANAGER_CONNECT}) p .r0'
  System::Call 'advapi32::OpenServiceW(p r0, w "SNMP", i ${SERVICE_CONTROL_ACCESS}) p .r1'
  StrCpy $3 0
  ${If} $1 P<> 0
    System::Call 'advapi32::StartServiceW(p r1, i 0, p 0) i .r3'
    System::Call 'advapi32::CloseServiceHandle(p r1)'
  ${EndIf}
  System::Call 'advapi32::CloseServiceHandle(p r0)'
  ${If} $3 <> 0
    DetailPrint "Started the SNMP service again"
  ${Else}
    DetailPrint "The SNMP service could not be started again: start it yourself"
  ${EndIf}
FunctionEnd

; At the end of a run that succeeded: 3010 when something waits for the next
; start of Windows.
Function ${un}ReportReboot
  ${If} ${RebootFlag}
    DetailPrint "Restart Windows to finish: a file in use is replaced or removed then"
    MessageBox MB_OK|MB_ICONINFORMATION "A file was in use: restart Windows to finish." /SD IDOK
    SetErrorLevel ${EXIT_REBOOT_REQUIRED}
  ${EndIf}
FunctionEnd

; The 64-bit registry and system directory on a 64-bit Windows; and only an
; administrator may write there (exit code 2 without one).
Function ${un}Prepare
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_OK|MB_ICONSTOP "ztqagent is installed and removed by an administrator." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd
!macroend
!insertmacro HELPERS ""
!insertmacro HELPERS "un."

; Notes in the uninstall key that HKLM\KEY did not exist before, when so.
!macro REMEMBER_IF_MISSING key
  ClearErrors
  EnumRegKey $0 HKLM "${key}" 0
  ${If} ${Errors}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "Made ${key}" 1
  ${EndIf}
!macroend

; Deletes HKLM\KEY when the installer made it and nothing is left in it.
!macro DELETE_IF_MADE_AND_EMPTY key
  ClearErrors
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "Made ${key}"
  ${If} $0 = 1
    ClearErrors
    EnumRegKey $1 HKLM "${key}" 0
    ${IfNot} ${Errors}
    ${AndIf} $1 == ""
      ClearErrors
      EnumRegValue $1 HKLM "${key}" 0
      ${If} ${Errors}
        DeleteRegKey HKLM "${key}"
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

; ---------------------------------------------------------------------------
; The installer.

; Makes way for a new $OUTDIR\$R9. $R8 on return:
;   "write"  it can be written (absent, or nobody holds it);
;   "aside"  it was in use and is renamed aside, the renamed file deleted when
;            Windows restarts (a loaded DLL can be renamed, not overwritten);
;   "later"  it cannot even be renamed: the new file goes beside it and takes
;            its place when Windows restarts.
Function MakeWayFor
  StrCpy $R8 "write"
  ${IfNot} ${FileExists} "$OUTDIR\$R9"
    Return
  ${EndIf}
  ClearErrors
  FileOpen $R7 "$OUTDIR\$R9" a
  ${IfNot} ${Errors}
    FileClose $R7
    Return
  ${EndIf}
  ; A name no earlier replacement left behind.
  StrCpy $R6 1
  ${DoWhile} ${FileExists} "$OUTDIR\$R9.$R6.old"
    IntOp $R6 $R6 + 1
  ${Loop}
  ClearErrors
  Rename "$OUTDIR\$R9" "$OUTDIR\$R9.$R6.old"
  ${If} ${Errors}
    DetailPrint "$OUTDIR\$R9 is in use: it is replaced when Windows restarts"
    StrCpy $R8 "later"
    Return
  ${EndIf}
  DetailPrint "$OUTDIR\$R9 is in use: renamed aside, and deleted when Windows restarts"
  Delete /REBOOTOK "$OUTDIR\$R9.$R6.old"
  StrCpy $R8 "aside"
FunctionEnd

; Installs SOURCE as $OUTDIR\NAME, making way for it when the file there is in
; use; sets $writeFailed when it could not be written.
!macro INSTALL_FILE source name
  StrCpy $R9 "${name}"
  Call MakeWayFor
  ; (Testing the error flag clears it: each test is the last.)
  StrCpy $R5 0
  ClearErrors
  ${If} $R8 == "later"
    File "/oname=${name}.new" "${source}"
    ${If} ${Errors}
      StrCpy $R5 1
    ${Else}
      Rename /REBOOTOK "$OUTDIR\${name}.new" "$OUTDIR\${name}"
      ${IfThen} ${Errors} ${|} StrCpy $R5 1 ${|}
    ${EndIf}
  ${Else}
    File "/oname=${name}" "${source}"
    ${IfThen} ${Errors} ${|} StrCpy $R5 1 ${|}
  ${EndIf}
  ${If} $R5 = 1
    DetailPrint "Could not write $OUTDIR\${name}"
    StrCpy $writeFailed 1
  ${EndIf}
!macroend

; An earlier installation of a newer version stays unless /FORCE is given.
Function RefuseDowngrade
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 == ""
    Return
  ${EndIf}
  ${VersionCompare} "$0" "${VERSION}" $1
  ${If} $1 <> 1
    Return
  ${EndIf}
  ${GetParameters} $2
  ClearErrors
  ${GetOptions} "$2" "/FORCE" $3
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "ztqagent $0 is installed, which is newer than ${VERSION}. To install ${VERSION} all the same, run the installer with /FORCE." /SD IDOK
    SetErrorLevel ${EXIT_NEWER_INSTALLED}
    Quit
  ${EndIf}
FunctionEnd

Function .onInit
  Call Prepare
  Call RefuseDowngrade
  ; /D= given, else the place of an earlier installation, else Program Files.
  ${If} $INSTDIR == ""
    ReadRegStr $INSTDIR HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${EndIf}
  ${If} $INSTDIR == ""
    ${If} ${RunningX64}
      StrCpy $INSTDIR "$PROGRAMFILES64\Zentiq\ztqagent"
    ${Else}
      StrCpy $INSTDIR "$PROGRAMFILES\Zentiq\ztqagent"
    ${EndIf}
  ${EndIf}
FunctionEnd

; An installation over an earlier one stays in its directory.
Function SkipDirectoryOnUpgrade
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    Abort
  ${EndIf}
FunctionEnd

; Registers the agent under ExtensionAgents. A value that already names the
; agent's key is kept; else the value is named by the enterprise number, which
; is ours alone, or, should another agent use that name, by the first free
; number.
Function RegisterWithSnmpService
  StrCpy $0 0
  ${Do}
    ClearErrors
    EnumRegValue $1 HKLM "${EXTENSION_AGENTS_KEY}" $0
    ${IfThen} ${Errors} ${|} ${ExitDo} ${|}
    ReadRegStr $2 HKLM "${EXTENSION_AGENTS_KEY}" $1
    ${If} $2 == "${AGENT_KEY}"
      DetailPrint "Registered with the SNMP service already (ExtensionAgents value $1)"
      Return
    ${EndIf}
    IntOp $0 $0 + 1
  ${Loop}
  StrCpy $1 "${ENTERPRISE}"
  ClearErrors
  ReadRegStr $2 HKLM "${EXTENSION_AGENTS_KEY}" $1
  ${IfNot} ${Errors}
    StrCpy $1 1
    ${Do}
      ClearErrors
      ReadRegStr $2 HKLM "${EXTENSION_AGENTS_KEY}" $1
      ${IfThen} ${Errors} ${|} ${ExitDo} ${|}
      IntOp $1 $1 + 1
    ${Loop}
  ${EndIf}
  WriteRegStr HKLM "${EXTENSION_AGENTS_KEY}" $1 "${AGENT_KEY}"
  DetailPrint "Registered with the SNMP service (ExtensionAgents value $1)"
FunctionEnd

; In RegisterEventMessages: when LOG holds the source "SNMP", adds the
; message file to its list and returns.
!macro ADD_MESSAGE_FILE_TO_SOURCE log
  ClearErrors
  EnumRegValue $2 HKLM "${EVENTLOG_KEY}\${log}\SNMP" 0
  ${IfNot} ${Errors}
    ReadRegStr $2 HKLM "${EVENTLOG_KEY}\${log}\SNMP" "EventMessageFile"
    ${WordReplace} "$2" "${MESSAGE_FILE}" "" "+" $3
    ${If} $3 == $2
      ${If} $2 == ""
        StrCpy $2 "${MESSAGE_FILE}"
      ${Else}
        StrCpy $2 "$2;${MESSAGE_FILE}"
      ${EndIf}
      WriteRegExpandStr HKLM "${EVENTLOG_KEY}\${log}\SNMP" "EventMessageFile" "$2"
      WriteRegDWORD HKLM "${UNINSTALL_KEY}" "Added event message file" 1
    ${EndIf}
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Event source" "${log}\SNMP"
    DetailPrint "The agent's messages added to the event source ${EVENTLOG_KEY}\${log}\SNMP"
    Return
  ${EndIf}
!macroend

; Names ztqagent.dll as a message file of the source "SNMP", so that Event
; Viewer shows the agent's texts. Where the SNMP service registered the source
; (System log), or another did, the file is added to its EventMessageFile
; list; else the source is made in the Application log, where the event log
; then writes the agent's entries. The uninstall key notes which.
Function RegisterEventMessages
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "Event source"
  ${If} $0 != ""
    DetailPrint "The agent's messages are registered already (${EVENTLOG_KEY}\$0)"
    Return
  ${EndIf}
  !insertmacro ADD_MESSAGE_FILE_TO_SOURCE System
  !insertmacro ADD_MESSAGE_FILE_TO_SOURCE Application
  WriteRegExpandStr HKLM "${EVENTLOG_KEY}\Application\SNMP" "EventMessageFile" "${MESSAGE_FILE}"
  WriteRegDWORD HKLM "${EVENTLOG_KEY}\Application\SNMP" "TypesSupported" ${TYPES_SUPPORTED}
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Event source" "Application\SNMP"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "Made event source" 1
  DetailPrint "Made the event source ${EVENTLOG_KEY}\Application\SNMP for the agent's messages"
FunctionEnd

Section "ztqagent"
  ; What exists before anything is written (an upgrade keeps the notes of the
  ; first installation).
  !insertmacro REMEMBER_IF_MISSING "${SNMP_KEY}"
  !insertmacro REMEMBER_IF_MISSING "${SNMP_PARAMETERS_KEY}"
  !insertmacro REMEMBER_IF_MISSING "${EXTENSION_AGENTS_KEY}"
  !insertmacro REMEMBER_IF_MISSING "${ALERT_KEY}"
  !insertmacro REMEMBER_IF_MISSING "${ZENTIQ_KEY}"
  !insertmacro REMEMBER_IF_MISSING "${KEXAGENT_KEY}"
  !insertmacro REMEMBER_IF_MISSING "${AGENT_KEY}"
  ${GetParent} "$INSTDIR" $0
  ${IfNot} ${FileExists} "$0\*.*"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "Made parent directory" 1
  ${EndIf}

  Call StopSnmpService

  ; The system directory: the agent, and the stand-ins for the maker's
  ; libraries unless the maker's own are installed there.
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
  ${EndIf}
  StrCpy $writeFailed 0
  SetOutPath "$SYSDIR"
  ${If} ${RunningX64}
    DetailPrint "64-bit Windows: installing the 64-bit agent"
    !insertmacro INSTALL_FILE "${BIN64}/ztqagent.dll" ztqagent.dll
  ${Else}
    DetailPrint "32-bit Windows: installing the 32-bit agent"
    !insertmacro INSTALL_FILE "${BIN32}/ztqagent.dll" ztqagent.dll
  ${EndIf}
  ; Stand-ins of an earlier installation are replaced; libraries of another
  ; origin are the maker's.
  StrCpy $2 0
  ReadRegDWORD $1 HKLM "${UNINSTALL_KEY}" "StandIns"
  ${If} $1 <> 1
    ${If} ${FileExists} "$SYSDIR\ztqhci.dll"
    ${OrIf} ${FileExists} "$SYSDIR\ztqinit.dll"
      StrCpy $2 1
    ${EndIf}
  ${EndIf}
  ${If} $2 = 1
    DetailPrint "The maker's hardware libraries are installed: kept, no stand-ins installed"
  ${Else}
    ${If} ${RunningX64}
      !insertmacro INSTALL_FILE "${BIN64}/ztqhci.dll" ztqhci.dll
      !insertmacro INSTALL_FILE "${BIN64}/ztqinit.dll" ztqinit.dll
      !insertmacro INSTALL_FILE "${BIN64}/ztqprofile.dll" ztqprofile.dll
    ${Else}
      !insertmacro INSTALL_FILE "${BIN32}/ztqhci.dll" ztqhci.dll
      !insertmacro INSTALL_FILE "${BIN32}/ztqinit.dll" ztqinit.dll
      !insertmacro INSTALL_FILE "${BIN32}/ztqprofile.dll" ztqprofile.dll
    ${EndIf}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "StandIns" 1
  ${EndIf}
  ; On a 64-bit Windows, 32-bit programs raise events through the 32-bit
  ; agent of the 32-bit system directory, which maps the same rings as the
  ; service's 64-bit one; it needs 32-bit hardware libraries to load, ours
  ; unless the maker's are there.
  ${If} ${RunningX64}
    DetailPrint "and the 32-bit agent, for 32-bit programs that raise events"
    SetOutPath "$WINDIR\SysWOW64"
    !insertmacro INSTALL_FILE "${BIN32}/ztqagent.dll" ztqagent.dll
    StrCpy $2 0
    ReadRegDWORD $1 HKLM "${UNINSTALL_KEY}" "StandIns32"
    ${If} $1 <> 1
      ${If} ${FileExists} "$WINDIR\SysWOW64\ztqhci.dll"
      ${OrIf} ${FileExists} "$WINDIR\SysWOW64\ztqinit.dll"
        StrCpy $2 1
      ${EndIf}
    ${EndIf}
    ${If} $2 = 1
      DetailPrint "The maker's 32-bit hardware libraries are installed: kept"
    ${Else}
      !insertmacro INSTALL_FILE "${BIN32}/ztqhci.dll" ztqhci.dll
      !insertmacro INSTALL_FILE "${BIN32}/ztqinit.dll" ztqinit.dll
      !insertmacro INSTALL_FILE "${BIN32}/ztqprofile.dll" ztqprofile.dll
      WriteRegDWORD HKLM "${UNINSTALL_KEY}" "StandIns32" 1
    ${EndIf}
    ${EnableX64FSRedirection}
  ${EndIf}

  ; The installation directory: ztq-notify, the MIB module, the notes.
  SetOutPath "$INSTDIR"
  ${If} ${RunningX64}
    !insertmacro INSTALL_FILE "${BIN64}/ztq-notify.exe" ztq-notify.exe
  ${Else}
    !insertmacro INSTALL_FILE "${BIN32}/ztq-notify.exe" ztq-notify.exe
  ${EndIf}
  !insertmacro INSTALL_FILE "${SOURCE}/docs/windows.md" README.txt
  SetOutPath "$INSTDIR\mibs"
  !insertmacro INSTALL_FILE "${SOURCE}/mibs/ZTQ-AGENT-MIB.txt" ZTQ-AGENT-MIB.txt
  SetOutPath "$INSTDIR"
  ClearErrors
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    DetailPrint "Could not write $INSTDIR\uninstall.exe"
    StrCpy $writeFailed 1
  ${EndIf}

  ; A failed update leaves the registration and the recorded version as they
  ; were: the service goes on with what it had.
  ${If} $writeFailed = 1
    ${If} $snmpInstalled = 1
      Call StartSnmpService
    ${EndIf}
    MessageBox MB_OK|MB_ICONSTOP "Some files could not be written (see the details): ztqagent ${VERSION} is not installed." /SD IDOK
    SetErrorLevel 2
    Abort "ztqagent ${VERSION} is not installed: some files could not be written"
  ${EndIf}

  ; The registry.
  WriteRegExpandStr HKLM "${AGENT_KEY}" "Pathname" "${PATHNAME}"
  Call RegisterWithSnmpService
  Call RegisterEventMessages
  ClearErrors
  ReadRegDWORD $1 HKLM "${ALERT_KEY}" "DrivePollFreq"
  ${If} ${Errors}
    WriteRegDWORD HKLM "${ALERT_KEY}" "DrivePollFreq" ${DRIVE_POLL_FREQ}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "Wrote DrivePollFreq" 1
  ${Else}
    DetailPrint "DrivePollFreq is set already ($1): kept"
  ${EndIf}
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "ztqagent SNMP extension agent"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Zentiq"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ${If} $snmpInstalled = 1
    Call StartSnmpService
  ${Else}
    DetailPrint "The SNMP service is not installed: add the Windows feature; it loads the agent when it starts"
  ${EndIf}
  Call ReportReboot
SectionEnd

; ---------------------------------------------------------------------------
; The uninstaller.

Function un.onInit
  Call un.Prepare
FunctionEnd

Section "Uninstall"
  Call un.StopSnmpService

  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
  ${EndIf}
  Delete /REBOOTOK "$SYSDIR\ztqagent.dll"
  ReadRegDWORD $1 HKLM "${UNINSTALL_KEY}" "StandIns"
  ${If} $1 = 1
    Delete /REBOOTOK "$SYSDIR\ztqhci.dll"
    Delete /REBOOTOK "$SYSDIR\ztqinit.dll"
    Delete /REBOOTOK "$SYSDIR\ztqprofile.dll"
  ${EndIf}
  ${If} ${RunningX64}
    Delete /REBOOTOK "$WINDIR\SysWOW64\ztqagent.dll"
    ReadRegDWORD $1 HKLM "${UNINSTALL_KEY}" "StandIns32"
    ${If} $1 = 1
      Delete /REBOOTOK "$WINDIR\SysWOW64\ztqhci.dll"
      Delete /REBOOTOK "$WINDIR\SysWOW64\ztqinit.dll"
      Delete /REBOOTOK "$WINDIR\SysWOW64\ztqprofile.dll"
    ${EndIf}
    ${EnableX64FSRedirection}
  ${EndIf}
  Delete /REBOOTOK "$INSTDIR\ztq-notify.exe"
  Delete /REBOOTOK "$INSTDIR\README.txt"
  Delete /REBOOTOK "$INSTDIR\mibs\ZTQ-AGENT-MIB.txt"
  RMDir "$INSTDIR\mibs"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ReadRegDWORD $1 HKLM "${UNINSTALL_KEY}" "Made parent directory"
  ${If} $1 = 1
    ${GetParent} "$INSTDIR" $0
    RMDir "$0"
  ${EndIf}

  ; Every registration that names the agent's key, then the agent's values.
  StrCpy $0 0
  ${Do}
    ClearErrors
    EnumRegValue $1 HKLM "${EXTENSION_AGENTS_KEY}" $0
    ${IfThen} ${Errors} ${|} ${ExitDo} ${|}
    ReadRegStr $2 HKLM "${EXTENSION_AGENTS_KEY}" $1
    ${If} $2 == "${AGENT_KEY}"
      DeleteRegValue HKLM "${EXTENSION_AGENTS_KEY}" $1
      DetailPrint "Removed the registration with the SNMP service (ExtensionAgents value $1)"
    ${Else}
      IntOp $0 $0 + 1
    ${EndIf}
  ${Loop}
  DeleteRegValue HKLM "${AGENT_KEY}" "Pathname"
  ; The event source made, or the message file added to another's list.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "Event source"
  ${If} $0 != ""
    ReadRegDWORD $1 HKLM "${UNINSTALL_KEY}" "Made event source"
    ReadRegDWORD $2 HKLM "${UNINSTALL_KEY}" "Added event message file"
    ${If} $1 = 1
      DeleteRegKey HKLM "${EVENTLOG_KEY}\$0"
    ${ElseIf} $2 = 1
      ReadRegStr $3 HKLM "${EVENTLOG_KEY}\$0" "EventMessageFile"
      ${WordReplace} "$3" ";${MESSAGE_FILE}" "" "+" $3
      ${WordReplace} "$3" "${MESSAGE_FILE}" "" "+" $3
      WriteRegExpandStr HKLM "${EVENTLOG_KEY}\$0" "EventMessageFile" "$3"
    ${EndIf}
  ${EndIf}
  ReadRegDWORD $1 HKLM "${UNINSTALL_KEY}" "Wrote DrivePollFreq"
  ${If} $1 = 1
    DeleteRegValue HKLM "${ALERT_KEY}" "DrivePollFreq"
  ${EndIf}
  !insertmacro DELETE_IF_MADE_AND_EMPTY "${AGENT_KEY}"
  !insertmacro DELETE_IF_MADE_AND_EMPTY "${KEXAGENT_KEY}"
  !insertmacro DELETE_IF_MADE_AND_EMPTY "${ZENTIQ_KEY}"
  !insertmacro DELETE_IF_MADE_AND_EMPTY "${EXTENSION_AGENTS_KEY}"
  !insertmacro DELETE_IF_MADE_AND_EMPTY "${SNMP_PARAMETERS_KEY}"
  !insertmacro DELETE_IF_MADE_AND_EMPTY "${SNMP_KEY}"
  !insertmacro DELETE_IF_MADE_AND_EMPTY "${ALERT_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ${If} $snmpInstalled = 1
    Call un.StartSnmpService
  ${EndIf}
  Call un.ReportReboot
SectionEnd
