#!/usr/bin/env bash
# Fault: the registry database locked by another writer while the service
# reads it, and while the service starts.
#
#   bench/fault_locked_registry.sh [--hold S]
#
# Another process (sqlite3) takes the database with BEGIN EXCLUSIVE, writes,
# and holds the transaction for S seconds (default 8). The registry is in WAL
# mode: a writer excludes other writers, not readers.
#   1. Service running: a GET of each registry-backed variable (and of one that
#      reads the hardware only) during the lock, each timed; a GET sent while
#      another waits; and a ztq-reg read (a fresh process opening the
#      database) started with the lock.
#   1b. A lock held beyond the layer's 15 s wait while the service serves.
#   2. Service started during the lock: how long start-up takes, and whether
#      it then serves.
#   3. A lock held beyond the layer's 15 s wait: start-up during it.
source "$(dirname "$0")/common.sh"

HOLD=8
while [ $# -gt 0 ]; do
  case $1 in
    --hold) HOLD=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
REG=$BUILD/bin/ztq-reg
DB=$PREFIX/registry.db
# Registry-backed: product name, build number, host GUID, client table time
# (reads the server setting); then a hardware-only control.
IDS=(11.2.2.1.0 11.2.2.3.0 11.2.10.3.0 11.2.12.1.0 11.2.5.1.1.2.1)
FULL_IDS=(); for i in "${IDS[@]}"; do FULL_IDS+=("$ROOT_OID.$i"); done

"$REG" add 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion' /v ProductName /d "Bench OS" /f >/dev/null
"$REG" add 'HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion' /v CurrentBuildNumber /d 1381 /f >/dev/null
"$REG" add 'HKLM\SOFTWARE\Zentiq\Fenwarde\SNMPAgent' /v PretendToBeAServer /t REG_DWORD /d 1 /f >/dev/null

# lock_for SECONDS: sqlite3 holds an exclusive write transaction that long.
lock_for() {
  { echo "BEGIN EXCLUSIVE;"
    echo "UPDATE registry_keys SET last_write = last_write + 1 WHERE id = (SELECT min(id) FROM registry_keys);"
    echo "SELECT 'locked';"
    sleep "$1"
    echo "COMMIT;"; } | sqlite3 "$DB" >"$WORK/lock.out" 2>&1 &
  LOCK_PID=$!
  BENCH_CHILDREN+=("$LOCK_PID")
  local tries
  for tries in $(seq 1 50); do grep -q locked "$WORK/lock.out" && return 0; sleep 0.1; done
  echo "sqlite3 did not take the lock" >&2; return 1
}

# One GET of all identifiers: "<ms> <first error or ok> <answers>".
timed_get() {
  local t0 t1 text
  t0=$(date +%s%N)
  text=$(snmpget -v2c -c public -On -Cf -t 20 -r 0 "$AGENT_ADDRESS" "${FULL_IDS[@]}" 2>&1 || true)
  t1=$(date +%s%N)
  local status=ok
  grep -q -E 'Error|Timeout|Reason' <<<"$text" && status=$(grep -m1 -o -E 'Timeout.*|Reason: .*' <<<"$text" | tr ' ' '_')
  echo "$(( (t1 - t0) / 1000000 )) $status $(grep -c '^\.' <<<"$text" || true)"
}

say "1. lock for $HOLD s while the service serves"
start_snmpd
say "  before the lock:        $(timed_get)"
service_answers "${FULL_IDS[@]}" | sed 's/^/    /'
lock_for "$HOLD"
t0=$(date +%s%N)
"$REG" query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion' /v ProductName >"$WORK/reg.out" 2>&1 &
REG_PID=$!
# Each identifier alone, timed; the host GUID's handler rewrites its second
# copy on every request, so it writes. While it waits, a hardware-only GET
# shows whether the whole service waits with it.
for i in "${IDS[@]}"; do
  t_start=$(date +%s%N)
  if [ "$i" = 11.2.10.3.0 ]; then
    ( sleep 1; c0=$(date +%s%N)
      snmpget -v2c -c public -On -t 30 -r 0 "$AGENT_ADDRESS" "$ROOT_OID.11.2.5.1.1.2.1" >/dev/null 2>&1 || true
      echo $(( ($(date +%s%N) - c0) / 1000000 )) >"$WORK/control.ms" ) &
    CONTROL_PID=$!
  fi
  text=$(snmpget -v2c -c public -On -t 30 -r 0 "$AGENT_ADDRESS" "$ROOT_OID.$i" 2>&1 || true)
  say "  during the lock, $i: $(( ($(date +%s%N) - t_start) / 1000000 )) ms: $(head -1 <<<"$text")"
  if [ "$i" = 11.2.10.3.0 ]; then
    wait "$CONTROL_PID" || true
    say "    a hardware-only GET sent 1 s into that wait took $(cat "$WORK/control.ms") ms"
  fi
  kill -0 "$LOCK_PID" 2>/dev/null || say "  (the lock ended here)"
done
reg_status=0; wait "$REG_PID" || reg_status=$?
t1=$(date +%s%N)
say "  ztq-reg query started with the lock: exit $reg_status after $(( (t1 - t0) / 1000000 )) ms: $(head -c 200 "$WORK/reg.out" | tr '\n' ' ')"
wait "$LOCK_PID" 2>/dev/null || true
say "  after the lock:         $(timed_get)"
stop_snmpd

say "1b. a 20 s lock (beyond the 15 s wait) while the service serves"
start_snmpd
lock_for 20
t_start=$(date +%s%N)
text=$(snmpget -v2c -c public -On -t 40 -r 0 "$AGENT_ADDRESS" "$ROOT_OID.11.2.10.3.0" 2>&1 || true)
say "  host GUID during the lock: $(( ($(date +%s%N) - t_start) / 1000000 )) ms: $(head -1 <<<"$text")"
wait "$LOCK_PID" 2>/dev/null || true
say "  after the lock:         $(timed_get)"
stop_snmpd

say "2. service started during a $HOLD s lock"
lock_for "$HOLD"
t0=$(date +%s%N)
start_snmpd
until snmpget "${SNMP_OPTS[@]}" -t 0.5 "$AGENT_ADDRESS" "$ROOT_OID.11.2.5.1.1.2.1" >/dev/null 2>&1; do
  kill -0 "$SNMPD_PID" 2>/dev/null || break
  sleep 0.2
done
t1=$(date +%s%N)
say "  answering $(( (t1 - t0) / 1000000 )) ms after the start; then: $(timed_get)"
wait "$LOCK_PID" 2>/dev/null || true
say "  after the lock:         $(timed_get)"
stop_snmpd

say "3. service started during a 20 s lock (beyond the 15 s wait)"
lock_for 20
t0=$(date +%s%N)
start_snmpd
until snmpget "${SNMP_OPTS[@]}" -t 0.5 "$AGENT_ADDRESS" "$ROOT_OID.11.2.5.1.1.2.1" >/dev/null 2>&1; do
  kill -0 "$SNMPD_PID" 2>/dev/null || break
  sleep 0.2
done
t1=$(date +%s%N)
alive=yes; kill -0 "$SNMPD_PID" 2>/dev/null || alive=no
say "  alive: $alive; answering $(( (t1 - t0) / 1000000 )) ms after the start; then: $(timed_get)"
wait "$LOCK_PID" 2>/dev/null || true
say "  after the lock:         $(timed_get)"
service_answers "${FULL_IDS[@]}" | sed 's/^/    /'
grep -i -E "regist|fail|error" "$WORK/snmpd.log" | sort | uniq -c | head -8 | sed 's/^/  log: /'
stop_snmpd
