#!/usr/bin/env bash
# Fault: a producer SIGKILLed while it holds the ring mutex.
#
#   bench/fault_mutex_holder.sh [--kills N]
#
# 1. A process takes the ring mutex and is killed with SIGKILL while holding
#    it. While it holds it, notifications fail after their 100 ms wait
#    (ztq-notify exits 1) and the service keeps answering requests; after the
#    kill the next notification gets the abandoned mutex and its trap arrives.
# 2. Producers raise events at full speed while N of them (default 20) are
#    SIGKILLed at random moments, some inside the critical section. Afterwards
#    the ring still works (a last event arrives), no trap value is duplicated
#    or invented, and the service answers.
source "$(dirname "$0")/common.sh"

KILLS=20
while [ $# -gt 0 ]; do
  case $1 in
    --kills) KILLS=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
NOTIFY=$BUILD/bin/ztq-notify
FAILED=0
check() { if eval "$2"; then say "  ok: $1"; else say "  FAILED: $1"; FAILED=1; fi; }
value_received() { grep -q "$ENTERPRISE\.2\.2\.4\.14\.0 = INTEGER: $1\b" "$WORK/snmptrapd.log"; }
# Event 21 (trap 1004) carries its parameter + 1 in full: each producer of
# the flood gets its own range of a million.
flood_value_received() { grep -q "$ENTERPRISE\.1\.2\.14\.1\.1\.1\.[0-9]* = INTEGER: $1\b" "$WORK/snmptrapd.log"; }

start_trapd
start_snmpd

say "1. one holder killed inside the critical section"
coproc HOLDER { exec "$PRODUCER" hold-mutex; }
HOLDER_PID_SAVED=$HOLDER_PID
BENCH_CHILDREN+=("$HOLDER_PID_SAVED")
read -r held <&"${HOLDER[0]}"
check "holder took the mutex" '[ "$held" = held ]'
t0=$(date +%s%N)
status=0; "$NOTIFY" 7 61001 2>/dev/null || status=$?
t1=$(date +%s%N)
say "  notification while held: exit $status after $(( (t1 - t0) / 1000000 )) ms"
check "notification refused while the mutex is held" '[ "$status" = 1 ]'
check "service answers while the mutex is held" 'service_answers "$ROOT_OID.11.2.5.1.1.2.1" | grep -q INTEGER'
kill -KILL "$HOLDER_PID_SAVED"
wait "$HOLDER_PID_SAVED" 2>/dev/null || true
status=0; "$NOTIFY" 7 61002 2>/dev/null || status=$?
check "notification after the kill accepted (abandoned mutex taken over)" '[ "$status" = 0 ]'
wait_traps_settle 10
check "its trap arrived" 'value_received 61002'
check "the refused one did not" '! value_received 61001'

say "2. $KILLS producers killed at random moments of a full-speed flood"
before=$(traps_received)
killed=0
declare -A LIVE=()
next_base=0
spawn() {
  next_base=$((next_base + 1))
  "$PRODUCER" flood 4000 21 $((next_base * 1000000)) >/dev/null 2>&1 &
  LIVE[$!]=1
  BENCH_CHILDREN+=($!)
}
for i in $(seq 1 8); do spawn; done
while [ "$killed" -lt "$KILLS" ]; do
  sleep "0.0$((RANDOM % 5 + 1))"
  victims=("${!LIVE[@]}")
  victim=${victims[$((RANDOM % ${#victims[@]}))]}
  if kill -KILL "$victim" 2>/dev/null; then killed=$((killed + 1)); fi
  wait "$victim" 2>/dev/null || true
  unset "LIVE[$victim]"
  spawn
done
for pid in "${!LIVE[@]}"; do wait "$pid" 2>/dev/null || true; done
BENCH_CHILDREN=()
wait_traps_settle 30
status=0; "$NOTIFY" 21 999999 2>/dev/null || status=$?
wait_traps_settle 10
grep '^TRAP' "$WORK/snmptrapd.log" | tail -n +$((before + 1)) |
  grep -o "$ENTERPRISE\.1\.2\.14\.1\.1\.1\.[0-9]* = INTEGER: [0-9]*" | awk '{print $NF - 1}' >"$WORK/flood.values"
received=$(wc -l <"$WORK/flood.values")
dups=$(sort "$WORK/flood.values" | uniq -d | wc -l)
# Each value names a producer (value / 1e6) and its sequence (value % 1e6):
# a value no producer raised, or one that comes before an earlier one of the
# same producer, is a corrupted ring.
bad=$(awk -v last_producer="$next_base" '
  $1 == 999999 { next }
  { p = int($1 / 1000000); s = $1 % 1000000
    if (p < 1 || p > last_producer || s >= 4000) bad++
    else if (p in last && s <= last[p]) bad++
    last[p] = s }
  END { print bad + 0 }' "$WORK/flood.values")
say "  killed $killed producers; traps received during the flood: $received"
check "last event accepted after the kills" '[ "$status" = 0 ]'
check "its trap arrived" 'flood_value_received 1000000'
check "no trap value twice" '[ "$dups" = 0 ]'
check "no invented or reordered value" '[ "$bad" = 0 ]'
check "service answers" 'service_answers "$ROOT_OID.11.2.5.1.1.2.1" | grep -q INTEGER'
check "service alive" 'kill -0 "$SNMPD_PID"'
grep -i "inconsistent\|abandon" "$PREFIX/event.log" 2>/dev/null | sed 's/^/  event log: /' | head -5 || true
stop_snmpd
exit "$FAILED"
