#!/usr/bin/env python3
"""The agent's traps in Alertmanager, end to end with the real parts: a
ztq-snmpd over the sample machine sends its traps (SNMPv1 and SNMPv2c) to an
snmptrapd configured as monitoring/alertmanager/snmptrapd.conf says, whose
handler (ztq-trap-alert) posts them to an Alertmanager running
monitoring/alertmanager/alertmanager.yml. Events raised with ztq-notify
must show up in Alertmanager's API with the machine's labels, be inhibited
as alertmanager.yml says, and be gone after their end time.

  trap_alerts_test.py --build DIR

Everything runs on loopback ports of its own, in a temporary folder.
"""

import argparse
import datetime
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(SOURCE / "bench"))
sys.dont_write_bytecode = True
from bench_common import free_tcp_port, free_udp_port  # noqa: E402

ALERTING = SOURCE / "monitoring" / "alertmanager"
RESOLVE_AFTER = 15  # seconds: short, so that the test sees the alerts go
COMMUNITY = "trap-s3cret"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, flush=True)
    return condition


def wait_until(check_, timeout, step=0.25):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = check_()
        if result:
            return result
        time.sleep(step)
    return check_()


class Processes:
    def __init__(self):
        self.started = []

    def start(self, command, log, env=None):
        with open(log, "wb") as out:
            process = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                       env=env)
        self.started.append(process)
        return process

    def stop(self):
        for process in self.started:
            if process.poll() is None:
                process.terminate()
        for process in self.started:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


class Alertmanager:
    def __init__(self, port):
        self.base = "http://127.0.0.1:%d/api/v2" % port

    def alerts(self, **filters):
        query = "&".join("%s=%s" % item for item in filters.items())
        with urllib.request.urlopen(self.base + "/alerts" + ("?" + query if query else ""), timeout=10) as answer:
            return json.load(answer)

    def ready(self):
        try:
            with urllib.request.urlopen(self.base + "/status", timeout=2):
                return True
        except OSError:
            return False

    def post(self, labels, seconds):
        now = datetime.datetime.now(datetime.timezone.utc)
        body = json.dumps([{"labels": labels, "startsAt": now.isoformat(),
                            "endsAt": (now + datetime.timedelta(seconds=seconds)).isoformat()}]).encode()
        request = urllib.request.Request(self.base + "/alerts", data=body, method="POST",
                                         headers={"Content-Type": "application/json"})
        urllib.request.urlopen(request, timeout=10).read()


def trap_alerts(am):
    return {a["labels"]["alertname"]: a for a in am.alerts() if a["labels"].get("source") == "trap"}


def computer_name():
    """The agent's computer name: the host name's first label, upper case,
    at most 15 characters."""
    return socket.gethostname().split(".")[0].upper()[:15]


def receiver_config(work, am_port):
    """The shipped snmptrapd.conf with this test's community, handler path
    and Alertmanager; every other line as it stands."""
    lines = []
    for line in (ALERTING / "snmptrapd.conf").read_text().splitlines():
        if line.startswith("authCommunity"):
            line = "authCommunity log,execute " + COMMUNITY
        elif line.startswith("traphandle"):
            line = "traphandle default %s %s --alertmanager http://127.0.0.1:%d --resolve-after %ds" % (
                sys.executable, ALERTING / "ztq-trap-alert", am_port, RESOLVE_AFTER)
        lines.append(line)
    path = work / "snmptrapd.conf"
    path.write_text("\n".join(lines) + "\n")
    return path


def run(build, work, processes):
    clean_env = {k: v for k, v in os.environ.items() if not k.startswith("ZTQ_")}
    # Alertmanager with the shipped configuration, alone (no cluster).
    am_port = free_tcp_port()
    shutil.copy(ALERTING / "alertmanager.yml", work / "alertmanager.yml")
    alertmanager = processes.start(["prometheus-alertmanager", "--config.file=%s" % (work / "alertmanager.yml"),
                                    "--storage.path=%s" % (work / "am-data"),
                                    "--web.listen-address=127.0.0.1:%d" % am_port, "--cluster.listen-address=",
                                    "--log.level=warn"], work / "alertmanager.log")
    am = Alertmanager(am_port)
    if not check(wait_until(am.ready, 30), "Alertmanager answers (%s)" % (work / "alertmanager.log")):
        return
    # snmptrapd with the receiver's configuration; the build's MIB module.
    trap_port = free_udp_port()
    trap_env = dict(clean_env, MIBDIRS="%s:%s" % (build / "mibs", SOURCE / "mibs" / "ietf"),
                    SNMPCONFPATH=str(work / "trapd-conf"))
    trapd = processes.start(["snmptrapd", "-f", "-C", "-c", str(receiver_config(work, am_port)),
                             "-Lf", str(work / "snmptrapd.log"), "--persistentDir=%s" % (work / "trapd-state"),
                             "udp:127.0.0.1:%d" % trap_port], work / "snmptrapd.out", env=trap_env)
    started = wait_until(lambda: "NET-SNMP version" in read(work / "snmptrapd.log"), 15)
    if not check(started and trapd.poll() is None, "snmptrapd starts: %s" % read(work / "snmptrapd.out")):
        return
    # The machine: its traps go to snmptrapd as SNMPv1 and as SNMPv2c.
    prefix = work / "machine"
    prefix.mkdir()
    shutil.copy(SOURCE / "examples" / "desktop.json", prefix / "hardware.json")
    (work / "ztq-snmpd.conf").write_text("rocommunity public 127.0.0.1\n"
                                         "trapsink 127.0.0.1:%d %s\ntrap2sink 127.0.0.1:%d %s\n"
                                         % (trap_port, COMMUNITY, trap_port, COMMUNITY))
    agent_port = free_udp_port()
    snmpd = processes.start([str(build / "bin" / "ztq-snmpd"), "-f", "--prefix", str(prefix), "-c",
                             str(work / "ztq-snmpd.conf"), "--listen", "udp:127.0.0.1:%d" % agent_port,
                             "--agent", str(build / "lib" / "libztqagent.so")], work / "ztq-snmpd.log", env=clean_env)
    if not check(wait_until(lambda: "started" in read(work / "ztq-snmpd.log"), 30) and snmpd.poll() is None,
                 "ztq-snmpd starts: %s" % read(work / "ztq-snmpd.log")):
        return

    # Three events: a text (with what a shell or JSON would take for
    # syntax), a memory module's event, a SCSI drive's status.
    text = 'fan "CPU 1" failed; $(reboot) `id` \\ {"x": 1}'
    notify = [str(build / "bin" / "ztq-notify"), "--prefix", str(prefix)]
    for event in (["--text", text], ["1", str((3 << 26) | 5)], ["6", "0x04030201"]):
        result = subprocess.run(notify + event, env=clean_env, capture_output=True)
        check(result.returncode == 0, "ztq-notify %s: exit status %d" % (" ".join(event), result.returncode))
    expected = {
        "ztqHostTextEvent": {"part": "host", "severity": "info", "text": text},
        "ztqMemoryEvent14001": {"part": "memory module 3", "severity": "critical"},
        "ztqScsiDriveEvent": {"part": "SCSI drive 2.3.4", "severity": "critical"},
    }
    alerts = wait_until(lambda: (lambda found: found if set(found) >= set(expected) else None)(trap_alerts(am)), 30)
    if not check(alerts, "the three alerts in Alertmanager: %s\nsnmptrapd: %s"
                 % (sorted(trap_alerts(am)), read(work / "snmptrapd.log")[-2000:])):
        return
    check(len(alerts) == 3, "one alert per event (SNMPv1 and SNMPv2c give the same): %s" % sorted(alerts))
    for name, labels in expected.items():
        got = alerts[name]["labels"]
        want = dict(labels, alertname=name, address="127.0.0.1", sysName=computer_name(), source="trap")
        check(got == want, "%s: labels %s, expected %s" % (name, got, want))
        check(alerts[name]["annotations"].get("summary", "").startswith(name + " from "),
              "%s: a summary that names it: %s" % (name, alerts[name]["annotations"]))
        ends = datetime.datetime.fromisoformat(alerts[name]["endsAt"].replace("Z", "+00:00"))
        starts = datetime.datetime.fromisoformat(alerts[name]["startsAt"].replace("Z", "+00:00"))
        check(abs((ends - starts).total_seconds() - RESOLVE_AFTER) < 1.5,
              "%s: ends %s after it starts" % (name, ends - starts))
    check(alerts["ztqHostTextEvent"]["annotations"].get("description") == text,
          "the text whole in the description: %r" % alerts["ztqHostTextEvent"]["annotations"])

    # The machine down inhibits its other alerts; the exporter down
    # inhibits every machine's ZtqAgentDown.
    am.post({"alertname": "ZtqAgentDown", "address": "127.0.0.1", "instance": "127.0.0.1:%d" % agent_port,
             "sysName": computer_name(), "severity": "critical"}, 60)
    am.post({"alertname": "ZtqAgentDown", "address": "192.0.2.99", "instance": "192.0.2.99:161",
             "severity": "critical"}, 60)

    def states():
        return {(a["labels"]["alertname"], a["labels"].get("address")): a["status"]["state"] for a in am.alerts()}
    inhibited = wait_until(lambda: states().get(("ztqHostTextEvent", "127.0.0.1")) == "suppressed", 10)
    check(inhibited, "ZtqAgentDown of the machine inhibits its trap alerts: %s" % states())
    check(states().get(("ZtqAgentDown", "127.0.0.1")) == "active", "ZtqAgentDown itself stays active: %s" % states())
    am.post({"alertname": "ZtqExporterDown", "instance": "127.0.0.1:9116", "job": "snmp-exporter",
             "severity": "critical"}, 60)
    both = wait_until(lambda: states().get(("ZtqAgentDown", "192.0.2.99")) == "suppressed"
                      and states().get(("ZtqAgentDown", "127.0.0.1")) == "suppressed", 10)
    check(both, "ZtqExporterDown inhibits every ZtqAgentDown: %s" % states())

    # One-off events resolve by themselves.
    gone = wait_until(lambda: not trap_alerts(am), RESOLVE_AFTER + 15, step=0.5)
    check(gone, "the trap alerts gone after their end time: %s" % sorted(trap_alerts(am)))
    check(alertmanager.poll() is None and trapd.poll() is None, "Alertmanager and snmptrapd still run")


def read(path):
    try:
        return Path(path).read_text(errors="replace")
    except OSError:
        return ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True, type=Path)
    args = parser.parse_args()
    work = Path(tempfile.mkdtemp(prefix="ztq-trap-alerts-"))
    processes = Processes()
    try:
        run(args.build.resolve(), work, processes)
    finally:
        processes.stop()
        if failures:
            for log in ("snmptrapd.log", "alertmanager.log", "ztq-snmpd.log"):
                print("--- %s\n%s" % (log, read(work / log)[-3000:]))
        shutil.rmtree(work, ignore_errors=True)
    print("%d check(s) failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
