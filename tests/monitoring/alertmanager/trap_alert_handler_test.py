#!/usr/bin/env python3
"""ztq-trap-alert against what snmptrapd hands it, good and bad: each case
is the handler's standard input and the alert it must make (--print), or
None where it must make none and still end well. A malformed or hostile
trap never crashes it and never changes more than its own value."""

import json
import re
import subprocess
import sys
from importlib.machinery import SourceFileLoader
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree

SOURCE = Path(__file__).resolve().parents[3]
HANDLER = SOURCE / "monitoring" / "alertmanager" / "ztq-trap-alert"
HEAD = "pc7.example\nUDP: [192.0.2.10]:1161->[192.0.2.5]:162\nsysUpTime.0 0:0:01:00.00\n"


def hex_of(text):
    return '"' + " ".join("%02X" % b for b in text.encode()) + ' "'


def wrapped_hex(text):
    """As snmptrapd prints a long string: 16 bytes per line."""
    codes = ["%02X" % b for b in text.encode()]
    return '"' + " \n".join(" ".join(codes[i:i + 16]) for i in range(0, len(codes), 16)) + ' "'


CASES = [
    ("a memory module's event",
     HEAD + "snmpTrapOID.0 ztqMemoryEvent14001\nsysName.0 PC7\nztqAgentState 1\nztqMemModuleIndex.201326597 3\n",
     {"alertname": "ztqMemoryEvent14001", "address": "192.0.2.10", "sysName": "PC7", "part": "memory module 3",
      "severity": "critical", "source": "trap"}),
    ("the SCSI drive by its instance; an enumeration's number",
     HEAD + "snmpTrapOID.0 ZTQ-AGENT-MIB::ztqScsiDriveEvent\nsysName.0 PC7\nztqAgentState 1\n"
            "ZTQ-AGENT-MIB::ztqScsiPhysDrvStatus.2.3.4 failed(4)\n",
     {"alertname": "ztqScsiDriveEvent", "address": "192.0.2.10", "sysName": "PC7", "part": "SCSI drive 2.3.4",
      "severity": "critical", "source": "trap"}),
    ("a text over several lines that looks like more bindings",
     HEAD + "snmpTrapOID.0 ztqHostTextEvent\nsysName.0 PC7\nztqAgentState 1\nztqHostEventText "
          + wrapped_hex("long text\nsysName.0 EVIL\nsnmpTrapOID.0 ztqMemoryEvent14001 and \"quotes\"") + "\n",
     {"alertname": "ztqHostTextEvent", "address": "192.0.2.10", "sysName": "PC7", "part": "host",
      "severity": "info", "source": "trap",
      "text": 'long text sysName.0 EVIL snmpTrapOID.0 ztqMemoryEvent14001 and "quotes"'}),
    ("an empty text, and a record's text with its zero byte",
     HEAD + "snmpTrapOID.0 ztqSystemTextEvent\nsysName.0 PC7\nztqAgentState 1\nztqSystemEventText \"\"\n",
     {"alertname": "ztqSystemTextEvent", "address": "192.0.2.10", "sysName": "PC7", "part": "system",
      "severity": "info", "source": "trap", "text": ""}),
    ("a drive bay's serial with its zero byte",
     HEAD + "snmpTrapOID.0 ztqIdeBayEvent2011\nsysName.0 PC7\nztqAgentState 1\nztqIdeBayIndex.2 2\n"
            "ztqIdeBaySerial.2 " + hex_of("SN123\0") + "\n",
     {"alertname": "ztqIdeBayEvent2011", "address": "192.0.2.10", "sysName": "PC7", "part": "drive bay 2",
      "severity": "critical", "source": "trap"}),
    ("an IPv6 sender", "pc7\nUDP/IPv6: [2001:db8::7]:1161->[2001:db8::5]:162\nsysUpTime.0 0\n"
     "snmpTrapOID.0 ztqSystemEvent2001\nsysName.0 PC7\nztqAgentState 1\n",
     {"alertname": "ztqSystemEvent2001", "address": "2001:db8::7", "sysName": "PC7", "part": "system",
      "severity": "warning", "source": "trap"}),
    ("a quoted value that never ends",
     HEAD + "snmpTrapOID.0 ztqHostTextEvent\nsysName.0 PC7\nztqAgentState 1\nztqHostEventText \"41 42\n43",
     {"alertname": "ztqHostTextEvent", "address": "192.0.2.10", "sysName": "PC7", "part": "host",
      "severity": "info", "source": "trap", "text": "ABC"}),
    ("no sysName", HEAD + "snmpTrapOID.0 ztqRunStateEvent6019\n",
     {"alertname": "ztqRunStateEvent6019", "address": "192.0.2.10", "sysName": "", "part": "running state",
      "severity": "warning", "source": "trap"}),
    ("nothing at all", "", None),
    ("no bindings", "host\nUDP: [192.0.2.10]:1->[192.0.2.5]:162\n", None),
    ("another MIB's notification", HEAD + "snmpTrapOID.0 linkDown\nifIndex.3 3\n", None),
    ("names not loaded from the MIB", HEAD + "snmpTrapOID.0 .1.3.6.1.4.1.32473.0.2007\n", None),
    ("snmpTrapOID.0 out of place", HEAD.replace("sysUpTime.0", "sysName.0") + "sysUpTime.0 ztqHostTextEvent\n", None),
    ("binary junk", "\x00\xff\n\x1b[2J\n" * 50, None),
    ("far too much", HEAD + "snmpTrapOID.0 ztqHostTextEvent\n" + "x" * 200000, None),
]


def table_problems():
    """The handler's table against the MIB module: every notification of
    ZTQ-AGENT-MIB has its line (else its traps would be dropped), and the
    binding that names the part is one of the notification's OBJECTS."""
    mib = (SOURCE / "mibs" / "ZTQ-AGENT-MIB.txt").read_text()
    declared = {name: re.findall(r"\w+", objects) for name, objects in
                re.findall(r"^(\w+)\s+NOTIFICATION-TYPE\s+OBJECTS\s*\{([^}]*)\}", mib, re.M)}
    table = SourceFileLoader("ztq_trap_alert", str(HANDLER)).load_module().NOTIFICATIONS
    problems = ["%s of the MIB is not in the handler's table" % n for n in sorted(set(declared) - set(table))]
    problems += ["%s of the handler's table is not in the MIB" % n for n in sorted(set(table) - set(declared))]
    for name, (_, which, _, severity) in table.items():
        if which is not None and which not in declared.get(name, [which]):
            problems.append("%s: %s is none of its OBJECTS %s" % (name, which, declared[name]))
        if severity not in ("critical", "warning", "info"):
            problems.append("%s: severity %s" % (name, severity))
    return problems if declared else ["no NOTIFICATION-TYPE found in the MIB module"]


def main():
    failures = 0
    for problem in table_problems():
        failures += 1
        print("FAILED: " + problem)
    for name, stdin, expected in CASES:
        result = subprocess.run([sys.executable, str(HANDLER), "--print"], input=stdin.encode("latin-1", "replace")
                                if "\x00" in stdin or "\xff" in stdin else stdin.encode(), capture_output=True,
                                timeout=30)
        problem = None
        if result.returncode != 0:
            problem = "exit status %d" % result.returncode
        elif expected is None:
            if result.stdout.strip():
                problem = "made an alert: %s" % result.stdout.decode()
        else:
            try:
                alert = json.loads(result.stdout)
            except ValueError:
                alert = None
            if alert is None or alert["labels"] != expected:
                problem = "labels %s, expected %s" % (alert and alert["labels"], expected)
            elif not alert["endsAt"] > alert["startsAt"]:
                problem = "ends %s, before it starts %s" % (alert["endsAt"], alert["startsAt"])
        if problem:
            failures += 1
            print("FAILED: %s: %s" % (name, problem))
    # The arguments: a wrong duration or address is refused clearly.
    for args in (["--resolve-after", "soon"], ["--resolve-after", "0s"], ["--alertmanager", "127.0.0.1:9093"]):
        result = subprocess.run([sys.executable, str(HANDLER)] + args, input=b"", capture_output=True, timeout=30)
        if result.returncode != 2:
            failures += 1
            print("FAILED: %s: exit status %d, expected 2" % (" ".join(args), result.returncode))
    print("%d of %d cases failed" % (failures, len(CASES) + 3) if failures else "all cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
