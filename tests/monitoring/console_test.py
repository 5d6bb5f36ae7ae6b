#!/usr/bin/env python3
"""The fleet's console (monitoring/prometheus/consoles/ztqagent.html) as a
real Prometheus renders it, over a TSDB made for the test (promtool tsdb
create-blocks-from openmetrics): a machine that answered 50 s ago and then
stopped, one that has not answered for an hour, drives of known fullness, two sites.

  console_test.py
"""

import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "bench"))
sys.dont_write_bytecode = True
from bench_common import free_tcp_port  # noqa: E402

CONSOLES = SOURCE / "monitoring" / "prometheus" / "consoles"
DRIVES = {"pc-a:161": 30, "pc-b:161": 95, "pc-c:161": 60, "pc-d:161": 99, "pc-e:161": 10}


def openmetrics(now):
    """up of the two machines that do not answer now, and the drives. late:161
    answered once, a minute or two ago, 5 s past a full minute, and the
    scrape 15 s later failed: a subquery that steps by the minute never sees
    that answer."""
    answered = int((now - 50) // 60) * 60 + 5
    lines = ["# TYPE up gauge"]
    samples = []
    for j in range(-240, 240):
        t = answered + 15 * j
        if t >= now:
            break
        samples.append(('up{job="ztqagent",instance="late:161",site="head-office"}', 1 if j == 0 else 0, t))
        samples.append(('up{job="ztqagent",instance="never:161",site="branch"}', 0, t))
        for instance in DRIVES:
            samples.append(('up{job="ztqagent",instance="%s",site="head-office"}' % instance, 1, t))
    lines += ["%s %d %.3f" % s for s in sorted(samples, key=lambda s: (s[0], s[2]))]
    lines.append("# TYPE ztqLogicalDrivePercentUsed gauge")
    for instance, used in DRIVES.items():
        for ago in range(600, 0, -15):
            lines.append('ztqLogicalDrivePercentUsed{job="ztqagent",instance="%s",ztqLogicalDriveIndex="2",'
                         'ztqLogicalDriveDescr="C: SYSTEM [NTFS]"} %d %.3f' % (instance, used, now - ago))
    lines.append("# EOF")
    return "\n".join(lines) + "\n"


def main():
    work = Path(tempfile.mkdtemp(prefix="ztq-console-"))
    prometheus = None
    failures = []
    try:
        now = time.time()
        (work / "data.om").write_text(openmetrics(now))
        made = subprocess.run(["promtool", "tsdb", "create-blocks-from", "openmetrics", str(work / "data.om"),
                               str(work / "tsdb")], capture_output=True, text=True)
        if made.returncode != 0:
            print("FAILED: promtool made no blocks: %s" % made.stderr)
            return 1
        (work / "prometheus.yml").write_text("global:\n  evaluation_interval: 1h\n")
        (work / "libraries").mkdir()
        port = free_tcp_port()
        with open(work / "prometheus.log", "wb") as log:
            prometheus = subprocess.Popen(["prometheus", "--config.file=%s" % (work / "prometheus.yml"),
                                           "--storage.tsdb.path=%s" % (work / "tsdb"),
                                           "--web.console.templates=%s" % CONSOLES,
                                           "--web.console.libraries=%s" % (work / "libraries"),
                                           "--web.listen-address=127.0.0.1:%d" % port], stdout=log,
                                          stderr=subprocess.STDOUT)
        page = None
        for _ in range(120):
            try:
                with urllib.request.urlopen("http://127.0.0.1:%d/consoles/ztqagent.html" % port, timeout=10) as r:
                    page = r.read().decode()
                if "late:161" in page:
                    break
            except OSError:
                pass
            time.sleep(0.25)
        if page is None or "error executing template" in page:
            print("FAILED: the console did not render: %s" % (page or "")[:2000])
            return 1

        def row(instance):
            match = re.search(r"<td>%s</td>\s*(?:{{.*?}})?\s*<td>(.*?)</td>" % re.escape(instance), page, re.S)
            return match.group(1).strip() if match else None
        late, never = row("late:161"), row("never:161")
        # humanizeDuration: "50.5s" or "1m 2s", minutes at most.
        if late is None or not re.fullmatch(r"([1-4]m )?\d+(\.\d+)?s", late):
            failures.append("since the last answer of late:161 (one or two minutes ago): %r" % late)
        if never != "over a day":
            failures.append("since the last answer of never:161: %r, expected over a day" % never)
        order = re.findall(r"<td>(pc-[a-e]:161)</td><td>C: SYSTEM \[NTFS\]</td>", page)
        expected = sorted(DRIVES, key=lambda i: -DRIVES[i])
        if order != expected:
            failures.append("fullest drives in the order %s, expected %s" % (order, expected))
        for failure in failures:
            print("FAILED: " + failure)
        if failures:
            print(page[page.find("<h2>Not answering"):][:3000])
    finally:
        if prometheus is not None:
            prometheus.terminate()
            prometheus.wait(timeout=20)
        shutil.rmtree(work, ignore_errors=True)
    print("%d check(s) failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
