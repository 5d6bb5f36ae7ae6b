#!/usr/bin/env bash
# Fault: ztq-snmpd killed and restarted while a notifying process keeps the
# agent loaded. The shared section lives as long as some process holds it, so
# events queued before the service went away must leave after the restart.
#
#   bench/fault_restart.sh
#
# For a SIGKILL and then a SIGTERM: the service is stopped (SIGSTOP) so that
# it consumes nothing, five events are queued, the service is killed; an event
# raised while no service runs is refused (there is no wake-up event to
# signal); the service is started again, and the five queued events leave as
# traps with the first wake-up after the restart, followed by the new event.
source "$(dirname "$0")/common.sh"

FAILED=0
check() { if eval "$2"; then say "  ok: $1"; else say "  FAILED: $1"; FAILED=1; fi; }
# Event 21 (trap 1004) carries its parameter + 1.
received() { grep -c "$ENTERPRISE\\.1\\.2\\.14\\.1\\.1\\.1\\.[0-9]* = INTEGER: $(( $1 + 1 ))\\b" "$WORK/snmptrapd.log" || true; }

start_trapd
start_snmpd
coproc KEEPER { exec "$PRODUCER" keep; }
KEEPER_PID_SAVED=$KEEPER_PID
BENCH_CHILDREN+=("$KEEPER_PID_SAVED")
read -r ready <&"${KEEPER[0]}"
raise() { echo "21 $1" >&"${KEEPER[1]}"; local r; read -r r <&"${KEEPER[0]}"; echo "$r"; }

check "keeper loaded the agent" '[ "$ready" = ready ]'
check "event accepted while the service runs" '[ "$(raise 1)" = 1 ]'
wait_traps_settle 5
check "its trap arrived" '[ "$(received 1)" = 1 ]'

round=0
for signal in KILL TERM; do
  round=$((round + 1))
  base=$((round * 100))
  say "restart after SIG$signal"
  kill -STOP "$SNMPD_PID"
  accepted=0
  for k in 1 2 3 4 5; do [ "$(raise $((base + k)))" = 1 ] && accepted=$((accepted + 1)); done
  check "five events queued while the service is stopped" '[ "$accepted" = 5 ]'
  kill -"$signal" "$SNMPD_PID"
  [ "$signal" = TERM ] && kill -CONT "$SNMPD_PID"
  wait "$SNMPD_PID" 2>/dev/null || true
  SNMPD_PID=
  before=0; for k in 1 2 3 4 5; do before=$((before + $(received $((base + k))))); done
  # A killed service consumes nothing; a service told to stop may drain what
  # its last wake-up found before it exits.
  say "  queued events that left before the service exited: $before of 5"
  [ "$signal" = KILL ] && check "a killed service sent none of them" '[ "$before" = 0 ]'
  check "an event with no service running is refused" '[ "$(raise $((base + 50)))" = 0 ]'
  start_snmpd
  sleep 2
  early=0; for k in 1 2 3 4 5; do early=$((early + $(received $((base + k))))); done
  say "  queued events that left after the restart, before any new wake-up: $((early - before)) of $((5 - before))"
  check "an event after the restart is accepted" '[ "$(raise $((base + 60)))" = 1 ]'
  wait_traps_settle 10
  late=0; for k in 1 2 3 4 5; do late=$((late + $(received $((base + k))))); done
  check "each of the five queued events left exactly once" '[ "$late" = 5 ]'
  for k in 1 2 3 4 5; do check "  event $((base + k)) once" '[ "$(received $((base + k)))" = 1 ]'; done
  check "the new event left too" '[ "$(received $((base + 60)))" = 1 ]'
  check "the refused event never left" '[ "$(received $((base + 50)))" = 0 ]'
  check "service answers" 'service_answers "$ROOT_OID.11.2.5.1.1.2.1" | grep -q INTEGER'
done
exec {KEEPER[1]}>&-
stop_snmpd
exit "$FAILED"
