#!/usr/bin/env bash
# The fault run: steady bid requests over HTTP/2 and HTTP/1.1 to the release bidder while each of its stores
# (MongoDB test server, Redis, MariaDB) is in turn stopped (SIGSTOP, then SIGCONT) and killed (SIGKILL, then
# started again on the same port and data), with the demo data and its own local stores in a scratch folder.
# Prints per phase (steady, the first second of each outage, the rest of it, the time after the restart) and
# protocol: requests sent and answered, the mix of outcomes (bid, nbrN, sNNN statuses, error, timeout),
# p50/p99/max latency; per restart: when the store answered again and when each protocol had bids again.
#
# With FAULT_NOTICES=1 the load also does what the exchange does after each answer with a bid (fault_notices.mjs):
# the billing notice of every bid, or for every fourth answer the loss notice instead, each sent again after a
# 503, a failed connection or a time-out until it is answered 2xx or the deadline after the run passes. At the end
# the stores themselves are read and compared with that (fault_notice_check.mjs): response records against the
# bids answered, billing notices counted and price rows (all, and distinct bid and impression ids) against the
# billing notices acknowledged, loss notices counted against those acknowledged; expected, found, missing and
# doubled; and how many notices took more than one send. The MongoDB test server keeps nothing across a restart,
# so its records are also read at the moment it is killed (it writes them and stops itself, then gets SIGKILL).
#
# Usage: bench/server/fault_run.sh [--openrtb25 FILE]
# Environment (all optional):
#   FAULT_RATE=100                 bid requests per second on each protocol
#   FAULT_STORES="mongo redis mysql"  FAULT_MODES="stop kill"
#   FAULT_STEADY_SECONDS=5  FAULT_OUTAGE_SECONDS=10  FAULT_RECOVER_SECONDS=10
#   FAULT_TIMEOUT_SECONDS=30       how long a request may wait for its answer before it counts as a timeout
#   FAULT_NOTICES=0                1: send the billing and loss notices and check the stores against them
#   FAULT_NOTICE_DEADLINE_SECONDS=30  how long after the run notices are still sent again
#   BENCH_IO_THREADS=1             the bidder's I/O threads
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# shellcheck source=bench/server/lib.sh
source "$here/bench/server/lib.sh"
bench_request25_option "$0" "$@"

rate="${FAULT_RATE:-100}"
steady="${FAULT_STEADY_SECONDS:-5}"
outage="${FAULT_OUTAGE_SECONDS:-10}"
recover="${FAULT_RECOVER_SECONDS:-10}"
timeout="${FAULT_TIMEOUT_SECONDS:-30}"
notices="${FAULT_NOTICES:-0}"
notice_deadline="${FAULT_NOTICE_DEADLINE_SECONDS:-30}"

bench_work="$(mktemp -d /tmp/qv-fault-XXXXXX)"
load_pid=""
stopped_pid=""
cleanup() {
  set +e # every step runs, whatever the one before returned
  [ -n "$stopped_pid" ] && kill -CONT "$stopped_pid" 2>/dev/null
  [ -n "$load_pid" ] && kill "$load_pid" 2>/dev/null && wait "$load_pid" 2>/dev/null
  bench_cleanup
}
trap cleanup EXIT
bench_need node curl mariadb redis-cli
bench_build_release

mongo_lives=() # the response records of each life of the MongoDB test server, the current one last
if [ "$notices" = 1 ]; then
  export QV_BENCH_MONGO_RECORDS="$bench_work/mongo-records"
  export LOAD_NOTICES="$bench_work/notices.log" LOAD_NOTICE_DEADLINE_MS=$((notice_deadline * 1000))
fi
bench_start_stores "$bench_work/stores"
bench_start_bidder "$bench_work/stores/bench-env"
url="https://127.0.0.1:$bidder_port/dsp_request?dsp=demo-exchange&secret_key=demo-secret"
curl -sk --http2 --data-binary @"$request25" "$url" | grep -q '"seatbid":\[{' ||
  { echo "the bidder makes no bid for $request25: nothing to recover to" >&2; exit 1; }

phases="$bench_work/phases"
now_ms() { date +%s%3N; }
mark() { echo "$(now_ms) $*" >>"$phases"; }

store_answers() {
  case "$1" in
    mysql) mariadb-admin --no-defaults --socket="$QV_MYSQL_SOCKET" --user=root --connect-timeout=1 ping ;;
    redis) redis-cli -h 127.0.0.1 -p "$QV_REDIS_PORT" ping | grep -q PONG ;;
    mongo) (exec 3<>"/dev/tcp/127.0.0.1/$QV_MONGO_PORT") ;;
  esac >/dev/null 2>&1
}

# Starts a killed store again as it ran: the same command line and environment, read from /proc before the
# kill, with its pid file kept current so that scripts/services.sh stops it at the end. Redis writes its
# title over both, so it gets its arguments here and this script's environment.
remember() {
  local name=$1 pid=$2
  if [ "$name" = redis ]; then
    printf '%s\n' redis-server --port "$QV_REDIS_PORT" --bind 127.0.0.1 --save '' --appendonly no \
      --dir "$bench_state/redis" --daemonize no --logfile '' >"$bench_work/restart.argv"
    env | { grep -E '^[A-Za-z_][A-Za-z0-9_]*=' || true; } >"$bench_work/restart.env"
  else
    tr '\0' '\n' <"/proc/$pid/cmdline" >"$bench_work/restart.argv"
    tr '\0' '\n' <"/proc/$pid/environ" | { grep -E '^[A-Za-z_][A-Za-z0-9_]*=' || true; } >"$bench_work/restart.env"
  fi
}
relaunch() {
  local name=$1
  # shellcheck disable=SC2016 # expanded by the inner shell
  setsid bash -c 'echo $$ >"$0"; mapfile -t e <"$1"; mapfile -t a <"$2"; exec env -i "${e[@]}" "${a[@]}"' \
    "$bench_state/$name.pid" "$bench_work/restart.env" "$bench_work/restart.argv" \
    </dev/null >>"$bench_state/$name-restart.log" 2>&1 &
  disown
}

wait_ready() { # wait_ready NAME: marks the store's first answer after a restart (up to 60 s)
  local _
  for _ in $(seq 600); do
    store_answers "$1" && { mark "@ready $1 $2"; return 0; }
    sleep 0.1
  done
  echo "note: $1 did not answer within 60 s of its restart" >&2
}

fault() { # fault STORE MODE
  local name=$1 mode=$2 pid label restarted
  pid=$(bench_store_pid "$name")
  label="$name $mode"
  case "$mode" in
    stop)
      mark "$label: first 1 s"
      kill -STOP "$pid"
      stopped_pid=$pid
      sleep 1
      mark "$label: rest of ${outage} s"
      sleep $((outage - 1))
      mark "$label: ${recover} s after SIGCONT"
      mark "@restart $label"
      restarted=$(now_ms)
      kill -CONT "$pid"
      stopped_pid=""
      ;;
    kill)
      remember "$name" "$pid"
      mark "$label: first 1 s"
      if [ "$notices" = 1 ] && [ "$name" = mongo ]; then
        mongo_lives+=("$bench_work/mongo-records.${#mongo_lives[@]}")
        stopped_pid=$pid
        bench_mongo_records "${mongo_lives[-1]}"
      fi
      kill -KILL "$pid"
      stopped_pid=""
      sleep 1
      mark "$label: rest of ${outage} s"
      sleep $((outage - 1))
      mark "$label: ${recover} s after restart"
      mark "@restart $label"
      restarted=$(now_ms)
      relaunch "$name"
      ;;
    *) echo "unknown fault mode $mode" >&2; exit 2 ;;
  esac
  wait_ready "$name" "$mode"
  sleep "$(awk -v r="$recover" -v from="$restarted" -v now="$(now_ms)" \
    'BEGIN { s = r - (now - from) / 1000; print (s > 0 ? s : 0) }')"
}

node "$here/bench/server/fault_load.mjs" run "$url" "$request25" "$rate" h2,h1 "$bench_work/load.log" \
  "$((timeout * 1000))" >"$bench_work/load.out" 2>&1 &
load_pid=$!
for _ in $(seq 100); do grep -q started "$bench_work/load.out" && break; sleep 0.1; done
grep -q started "$bench_work/load.out" || { cat "$bench_work/load.out" >&2; exit 1; }

notice_note=""
[ "$notices" = 1 ] && notice_note="; notices sent, and sent again for up to ${notice_deadline} s after the run"
echo "fault run: $rate bid requests/s on each of HTTP/2 and HTTP/1.1, ${outage} s outages, ${recover} s after each" \
  "restart, answers awaited up to ${timeout} s; release, ${BENCH_IO_THREADS:-1} I/O thread(s)$notice_note"
mark steady
sleep "$steady"
for store in ${FAULT_STORES:-mongo redis mysql}; do
  for mode in ${FAULT_MODES:-stop kill}; do
    echo "  $store $mode ..." >&2
    fault "$store" "$mode"
  done
done
mark "@end"

kill -TERM "$load_pid"
wait "$load_pid" || true
load_pid=""
grep -v '^started$' "$bench_work/load.out" >&2 || true
kill -0 "$bidder_pid" 2>/dev/null || echo "note: the bidder exited during the run" >&2
node "$here/bench/server/fault_load.mjs" report "$bench_work/load.log" "$phases"

if [ "$notices" = 1 ]; then
  mongo_lives+=("$bench_work/mongo-records.end")
  stopped_pid=$(bench_store_pid mongo)
  bench_mongo_records "${mongo_lives[-1]}"
  kill -CONT "$stopped_pid"
  stopped_pid=""
  bench_price_rows "$bench_work/price-rows"
  echo ""
  node "$here/bench/server/fault_notice_check.mjs" "$LOAD_NOTICES" "$bench_work/price-rows" "${mongo_lives[@]}"
fi
