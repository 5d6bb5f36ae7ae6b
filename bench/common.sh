# Shared by the load and fault scripts: a fresh machine (prefix), ztq-snmpd
# on a loopback port, snmptrapd on another, and small measures. Everything
# stays on 127.0.0.1 and under one temporary directory, removed at the end
# (kept with ZTQ_BENCH_KEEP=1).
#
# Needs: a default build (build/bin/ztq-snmpd, build/lib/libztqagent.so,
# build/bin/ztq-bench-producer), the net-snmp tools (snmpget, snmpwalk,
# snmptrapd) and sqlite3 for the registry fault.

set -euo pipefail

BENCH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${ZTQ_BUILD_DIR:-$BENCH_ROOT/build}
SNMPD=$BUILD/bin/ztq-snmpd
AGENT=$BUILD/lib/libztqagent.so
PRODUCER=$BUILD/bin/ztq-bench-producer
ENTERPRISE=${ZTQ_ENTERPRISE:-32473}
ROOT_OID=1.3.6.1.4.1.$ENTERPRISE
# No MIB files: numeric identifiers only, and no noise about missing modules.
export MIBS= MIBDIRS=/nonexistent

for needed in "$SNMPD" "$AGENT" "$PRODUCER"; do
  [ -e "$needed" ] || { echo "missing $needed: build the default preset first" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/ztq-bench-XXXXXX)
PREFIX=$WORK/prefix
mkdir -p "$PREFIX"
cp "$BENCH_ROOT/examples/desktop.json" "$PREFIX/hardware.json"
export ZTQ_PREFIX=$PREFIX

SNMPD_PID=
TRAPD_PID=
declare -a BENCH_CHILDREN=()

bench_cleanup() {
  local pid
  for pid in "${BENCH_CHILDREN[@]}" $SNMPD_PID $TRAPD_PID; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  if [ "${ZTQ_BENCH_KEEP:-0}" = 1 ]; then echo "kept $WORK"; else rm -rf "$WORK"; fi
}
trap bench_cleanup EXIT

# A free UDP port on loopback.
free_port() {
  python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

SNMP_PORT=$(free_port)
TRAP_PORT=$(free_port)
AGENT_ADDRESS=127.0.0.1:$SNMP_PORT
SNMP_OPTS=(-v2c -c public -On -t 2 -r 0)

# Starts ztq-snmpd on the bench port, sending v2c traps to the trap port;
# waits until it answers. Its log is $WORK/snmpd.log (appended).
start_snmpd() {
  "$SNMPD" -f --prefix "$PREFIX" --listen "udp:$AGENT_ADDRESS" --agent "$AGENT" \
    --trap2sink "127.0.0.1:$TRAP_PORT" >>"$WORK/snmpd.log" 2>&1 &
  SNMPD_PID=$!
  local tries
  for tries in $(seq 1 100); do
    if snmpget "${SNMP_OPTS[@]}" -t 0.2 "$AGENT_ADDRESS" 1.3.6.1.2.1.1.5.0 "$ROOT_OID" >/dev/null 2>&1 ||
       grep -q "ztq-snmpd started" "$WORK/snmpd.log"; then
      return 0
    fi
    kill -0 "$SNMPD_PID" 2>/dev/null || { echo "ztq-snmpd exited:" >&2; cat "$WORK/snmpd.log" >&2; return 1; }
    sleep 0.1
  done
  echo "ztq-snmpd does not answer" >&2
  return 1
}

stop_snmpd() {
  [ -n "$SNMPD_PID" ] || return 0
  kill -TERM "$SNMPD_PID" 2>/dev/null || true
  wait "$SNMPD_PID" 2>/dev/null || true
  SNMPD_PID=
}

# snmptrapd on the trap port, one line per trap in $WORK/traps.log:
#   TRAP <snmpTrapOID> <value of each further binding, tab-separated>
start_trapd() {
  printf 'disableAuthorization yes\n' >"$WORK/snmptrapd.conf"
  : >"$WORK/traps.log"
  snmptrapd -f -On -C -c "$WORK/snmptrapd.conf" -Lf "$WORK/snmptrapd.log" -F 'TRAP %v\n' \
    -p "$WORK/snmptrapd.pid" "udp:127.0.0.1:$TRAP_PORT" >>"$WORK/traps.log" 2>&1 &
  TRAPD_PID=$!
  sleep 0.5
}

# Traps received so far (optionally only those of one specific trap number).
traps_received() {
  local specific=${1:-}
  if [ -z "$specific" ]; then
    grep -c '^TRAP' "$WORK/snmptrapd.log" || true
  else
    grep -c "^TRAP.*OID: [.a-z0-9]*\.$ENTERPRISE\.0\.$specific\b" "$WORK/snmptrapd.log" || true
  fi
}

# Waits until `traps_received` stops growing for a second (at most $1 s).
wait_traps_settle() {
  local limit=${1:-30} last=-1 now waited=0
  while [ "$waited" -lt "$limit" ]; do
    now=$(traps_received)
    [ "$now" = "$last" ] && return 0
    last=$now
    sleep 1
    waited=$((waited + 1))
  done
}

# CPU time (user + system) a process has used, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
CLOCK_TICKS=$(getconf CLK_TCK)

# Resident memory of a process in KiB.
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# Does the service still answer a GET? Prints the answer line.
service_answers() {
  snmpget "${SNMP_OPTS[@]}" "$AGENT_ADDRESS" "$@" 2>&1 || true
}

say() { printf '%s\n' "$*"; }
