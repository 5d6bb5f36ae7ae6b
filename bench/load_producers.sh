#!/usr/bin/env bash
# Load: many processes raising events at full speed while the traps flow to
# snmptrapd, then the same producers paced.
#
#   bench/load_producers.sh [--producers N] [--events M] [--paced-events K] [--pause-us U]
#
# Then the same with generic text events (texts "t<p>-<seq>"), 1000 each at
# full speed and the paced count: each trap's text, when it has one, must be
# one that was raised, once, in its producer's order.
#
# Each producer raises event 7 (trap 2006, whose last binding carries the low
# 16 bits of the parameter) with parameters p*4096 + 0, 1, 2, ...: the value
# names the producer and its sequence number. Defaults: 16 producers, 4000
# events each at full speed, then 100 each with 10 ms between events
# (1600 events per second in all).
#
# Counts, per phase: events accepted (SnmpExtensionNotify TRUE), refused,
# traps received, and checks every received trap: its value was sent, by
# exactly one event, and each producer's values arrive in the order raised.
# The ring keeps at most 10 pending events and drops silently what finds it
# full, so at full speed a loss is what the design allows; what it never
# allows is a duplicate, an invented value or a reordering. Traps that reach
# the loopback socket but find snmptrapd's receive buffer full are counted
# apart (the kernel's UDP RcvbufErrors), so that what the ring lost and what
# the trap receiver lost are not confused.
source "$(dirname "$0")/common.sh"

PRODUCERS=16
EVENTS=4000
PACED_EVENTS=100
PAUSE_US=10000
while [ $# -gt 0 ]; do
  case $1 in
    --producers) PRODUCERS=$2; shift 2 ;;
    --events) EVENTS=$2; shift 2 ;;
    --paced-events) PACED_EVENTS=$2; shift 2 ;;
    --pause-us) PAUSE_US=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ "$PRODUCERS" -le 16 ] && [ "$EVENTS" -le 4096 ] && [ "$PACED_EVENTS" -le 4096 ] ||
  { echo "at most 16 producers and 4096 events each (the value carries 16 bits)" >&2; exit 2; }

# The machine's count of UDP datagrams dropped for a full receive buffer.
udp_receive_buffer_errors() {
  awk '/^Udp:/ { if (!header) { for (i = 1; i <= NF; i++) if ($i == "RcvbufErrors") column = i; header = 1 } else print $column }' /proc/net/snmp
}

start_trapd
start_snmpd
RSS_START=$(rss_kib "$SNMPD_PID")

# run_phase NAME COUNT PAUSE_US: raises, waits for the traps, checks them.
run_phase() {
  local name=$1 count=$2 pause=$3 before p
  before=$(traps_received)
  local start end udp_before udp_after
  udp_before=$(udp_receive_buffer_errors)
  start=$(date +%s.%N)
  for p in $(seq 0 $((PRODUCERS - 1))); do
    "$PRODUCER" flood "$count" 7 $((p * 4096)) "$pause" >"$WORK/$name.producer.$p" &
    BENCH_CHILDREN+=($!)
  done
  wait "${BENCH_CHILDREN[@]}"
  BENCH_CHILDREN=()
  end=$(date +%s.%N)
  wait_traps_settle 30
  udp_after=$(udp_receive_buffer_errors)
  local accepted refused raise_seconds
  read -r accepted refused < <(cat "$WORK/$name.producer."* | awk '{a+=$2; r+=$4} END {print a, r}')
  raise_seconds=$(echo "$end - $start" | bc)
  # The values of this phase's traps, in arrival order.
  grep '^TRAP' "$WORK/snmptrapd.log" | tail -n +$((before + 1)) |
    grep -o "$ENTERPRISE\.2\.2\.4\.14\.0 = INTEGER: [0-9]*" | awk '{print $NF}' >"$WORK/$name.values"
  local received check
  received=$(wc -l <"$WORK/$name.values")
  check=$(awk -v producers="$PRODUCERS" -v count="$count" '
    { p = int($1 / 4096); s = $1 % 4096
      if (p >= producers || s >= count) bad++
      else if (seen[$1]++) dup++
      else if (p in last && s <= last[p]) order++
      last[p] = s }
    END { printf "invented %d, duplicated %d, out of order %d", bad + 0, dup + 0, order + 0 }' "$WORK/$name.values")
  say "$name: $PRODUCERS producers x $count events (pause ${pause} us), raised in $(printf '%.2f' "$raise_seconds") s"
  say "  accepted $accepted, refused $refused, traps received $received, lost $((accepted - received))" \
      "($(echo "scale=1; 100 * ($accepted - $received) / ($accepted + ($accepted == 0))" | bc)%)"
  say "  trap values: $check"
  say "  dropped at the trap receiver's socket (UDP receive buffer full): $((udp_after - udp_before))"
  say "  so lost in the event ring (full): $((accepted - received - (udp_after - udp_before)))"
}

# run_text_phase NAME COUNT PAUSE_US: the same with generic text events
# (trap 11003), texts "t<p>-<seq>". The text ring has 4 slots: a text event
# whose text found no room still leaves, with an empty text, and must never
# carry the text of another event.
run_text_phase() {
  local name=$1 count=$2 pause=$3 before p start end
  before=$(traps_received)
  start=$(date +%s.%N)
  for p in $(seq 0 $((PRODUCERS - 1))); do
    "$PRODUCER" flood-text "$count" "t$p" "$pause" >"$WORK/$name.producer.$p" &
    BENCH_CHILDREN+=($!)
  done
  wait "${BENCH_CHILDREN[@]}"
  BENCH_CHILDREN=()
  end=$(date +%s.%N)
  wait_traps_settle 30
  local accepted refused
  read -r accepted refused < <(cat "$WORK/$name.producer."* | awk '{a+=$2; r+=$4} END {print a, r}')
  grep '^TRAP' "$WORK/snmptrapd.log" | tail -n +$((before + 1)) | grep "\.$ENTERPRISE\.0\.11003\b" |
    sed -n 's/.*\.'"$ENTERPRISE"'\.11\.2\.8\.1 = STRING: "\{0,1\}\([^"	]*\)"\{0,1\}.*/\1/p' >"$WORK/$name.texts"
  local received with_text check
  received=$(wc -l <"$WORK/$name.texts")
  with_text=$(grep -c . "$WORK/$name.texts" || true)
  check=$(awk -v producers="$PRODUCERS" -v count="$count" '
    $0 == "" { next }
    { if (!match($0, /^t[0-9]+-[0-9]+$/)) { bad++; next }
      split(substr($0, 2), f, "-"); p = f[1] + 0; s = f[2] + 0
      if (p >= producers || s >= count) bad++
      else if (seen[$0]++) dup++
      else if (p in last && s <= last[p]) order++
      last[p] = s }
    END { printf "invented %d, duplicated %d, out of order %d", bad + 0, dup + 0, order + 0 }' "$WORK/$name.texts")
  say "$name: $PRODUCERS producers x $count text events (pause ${pause} us), raised in $(printf '%.2f' "$(echo "$end - $start" | bc)") s"
  say "  accepted $accepted, refused $refused, traps received $received ($with_text with their text," \
      "$((received - with_text)) with an empty text: the text ring was full), lost $((accepted - received))"
  say "  texts: $check"
}

run_phase full-speed "$EVENTS" 0
run_phase paced "$PACED_EVENTS" "$PAUSE_US"
run_text_phase texts-full-speed 1000 0
run_text_phase texts-paced "$PACED_EVENTS" "$PAUSE_US"

RSS_END=$(rss_kib "$SNMPD_PID")
say "service memory (RSS): start $RSS_START KiB, end $RSS_END KiB"
say "service answers:      $(service_answers "$ROOT_OID.11.2.5.1.1.2.1" | head -1)"
stop_snmpd
