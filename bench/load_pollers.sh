#!/usr/bin/env bash
# Load: many concurrent pollers against ztq-snmpd for a fixed time.
#
#   bench/load_pollers.sh [--pollers N] [--seconds S] [--walk OID]... [--get OID]...
#
# Each poller is a process that, until the time is up, walks each --walk
# subtree (GETNEXT by GETNEXT, snmpwalk) and then GETs every --get identifier
# in one request. Identifiers are below the enterprise root (e.g. 1.2.13) or
# full when they start with "1.3.6". Defaults: 32 pollers, 60 s, a walk of the
# whole enterprise root and a GET of the hood-removal scalar.
#
# Reports requests and values answered per second, error answers (any error
# status, exception value or timeout), the service's resident memory at the
# start (after one warm-up walk) and at the end, and the CPU time it used.
source "$(dirname "$0")/common.sh"

POLLERS=32
SECONDS_TO_RUN=60
WALKS=()
GETS=()
while [ $# -gt 0 ]; do
  case $1 in
    --pollers) POLLERS=$2; shift 2 ;;
    --seconds) SECONDS_TO_RUN=$2; shift 2 ;;
    --walk) WALKS+=("$2"); shift 2 ;;
    --get) GETS+=("$2"); shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ ${#WALKS[@]} -gt 0 ] || WALKS=("")
[ ${#GETS[@]} -gt 0 ] || GETS=(2.2.3.12.0)
full_oid() { case $1 in 1.3.6*) echo "$1" ;; "") echo "$ROOT_OID" ;; *) echo "$ROOT_OID.$1" ;; esac; }
WALK_OIDS=(); for w in "${WALKS[@]}"; do WALK_OIDS+=("$(full_oid "$w")"); done
GET_OIDS=(); for g in "${GETS[@]}"; do GET_OIDS+=("$(full_oid "$g")"); done

start_snmpd

# One warm-up walk: start-up work and first-use caches are not growth.
: >"$WORK/warmup.txt"
for oid in "${WALK_OIDS[@]}"; do snmpwalk "${SNMP_OPTS[@]}" "$AGENT_ADDRESS" "$oid" >>"$WORK/warmup.txt" 2>&1 || true; done
WALK_VALUES=$(grep -v 'No more variables left' "$WORK/warmup.txt" | grep -c '^\.[0-9.]* = ' || true)
RSS_START=$(rss_kib "$SNMPD_PID")
CPU_START=$(cpu_ticks "$SNMPD_PID")

# A poller: counts requests, values and errors into its own file.
poll() {
  local out=$1 end=$2 requests=0 values=0 errors=0 walks=0 text n oid
  # note TEXT: keeps the error lines of an answer, for the summary.
  note() { grep -E 'Error|Timeout|No Such|No more|Reason|Failed' <<<"$1" >>"$out.errors" || echo "(exit status only)" >>"$out.errors"; }
  while [ "$(date +%s)" -lt "$end" ]; do
    for oid in "${WALK_OIDS[@]}"; do
      if text=$(snmpwalk "${SNMP_OPTS[@]}" "$AGENT_ADDRESS" "$oid" 2>&1); then :; else errors=$((errors + 1)); note "$text"; continue; fi
      # A walk that reaches the end of everything the service serves ends with
      # "No more variables left in this MIB View": the end, not an error.
      n=$(grep -v 'No more variables left' <<<"$text" | grep -c '^\.[0-9.]* = ' || true)
      # One GETNEXT per value, and the last one that leaves the subtree.
      requests=$((requests + n + 1))
      values=$((values + n))
      walks=$((walks + 1))
      if grep -q -E 'Error|Timeout|No Such' <<<"$text"; then errors=$((errors + 1)); note "$text"; fi
    done
    requests=$((requests + 1))
    if text=$(snmpget "${SNMP_OPTS[@]}" "$AGENT_ADDRESS" "${GET_OIDS[@]}" 2>&1); then
      if grep -q -E 'Error|Timeout|No Such' <<<"$text"; then errors=$((errors + 1)); note "$text"; fi
    else
      errors=$((errors + 1)); note "$text"
    fi
    values=$((values + $(grep -c '^\.[0-9.]* = ' <<<"$text" || true)))
  done
  echo "$requests $values $errors $walks" >"$out"
}

START=$(date +%s.%N)
END=$(( $(date +%s) + SECONDS_TO_RUN ))
for p in $(seq 1 "$POLLERS"); do
  poll "$WORK/poller.$p" "$END" &
  BENCH_CHILDREN+=($!)
done
PEAK=$RSS_START
while [ "$(date +%s)" -lt "$END" ]; do
  sleep 1
  now=$(rss_kib "$SNMPD_PID" 2>/dev/null || echo 0)
  [ "$now" -gt "$PEAK" ] && PEAK=$now
done
wait "${BENCH_CHILDREN[@]}"
BENCH_CHILDREN=()
ELAPSED=$(echo "$(date +%s.%N) - $START" | bc)
RSS_END=$(rss_kib "$SNMPD_PID")
CPU_END=$(cpu_ticks "$SNMPD_PID")
ALIVE=yes; kill -0 "$SNMPD_PID" 2>/dev/null || ALIVE=no

read -r REQUESTS VALUES ERRORS WALKS_DONE < <(cat "$WORK"/poller.* | awk '{r+=$1; v+=$2; e+=$3; w+=$4} END {print r, v, e, w}')
say "pollers:              $POLLERS processes for ${SECONDS_TO_RUN} s (elapsed $(printf '%.1f' "$ELAPSED") s)"
say "walked:               ${WALK_OIDS[*]} ($WALK_VALUES values per walk); got: ${GET_OIDS[*]}"
say "walks completed:      $WALKS_DONE"
say "requests answered:    $REQUESTS ($(echo "$REQUESTS / $ELAPSED" | bc) per second)"
say "values answered:      $VALUES ($(echo "$VALUES / $ELAPSED" | bc) per second)"
say "error answers:        $ERRORS"
if [ "$ERRORS" -gt 0 ]; then cat "$WORK"/poller.*.errors | sort | uniq -c | sort -rn | head -5 | sed 's/^/                      /'; fi
say "service memory (RSS): start $RSS_START KiB, end $RSS_END KiB, peak $PEAK KiB, growth $((RSS_END - RSS_START)) KiB"
say "service CPU:          $(echo "scale=1; ($CPU_END - $CPU_START) / $CLOCK_TICKS" | bc) s of $(printf '%.1f' "$ELAPSED") s ($(echo "100 * ($CPU_END - $CPU_START) / $CLOCK_TICKS / $ELAPSED" | bc) % of one core; it serves one request at a time)"
say "service alive:        $ALIVE; answers now: $(service_answers "${GET_OIDS[0]}" | head -1)"
stop_snmpd
