#!/usr/bin/env bash
# The rapid-reset run: steady bid requests over HTTP/2 and HTTP/1.1 from a normal client (fault_load.mjs) while
# HTTP/2 clients send bid request streams that they reset right after the body (rapid_reset.mjs: HEADERS, DATA
# and RST_STREAM back to back, a new connection each time the bidder closes one), against the release bidder
# with the demo data and its own local stores in a scratch folder.
# The flood runs twice: alone first, where the request records it leaves count the bid pipelines it ran (against
# the resets a connection may make, 100, times its connections), then during the normal client's steady load.
# Prints the floods (streams sent, connections, GOAWAYs), the pipelines, and per phase (steady, during the
# flood, after it) and protocol the normal client's requests sent and answered, outcome mix and p50/p99/max
# latency.
#
# Usage: bench/server/rapid_reset.sh [--openrtb25 FILE]
# Environment (all optional):
#   RESET_CLIENTS=40  RESET_STREAMS=1200   flood clients, and the streams each sends and resets
#   RESET_RATE=100                         the normal client's bid requests per second on each protocol
#   RESET_STEADY_SECONDS=3  RESET_AFTER_SECONDS=3
#   BENCH_IO_THREADS=1                     the bidder's I/O threads
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# shellcheck source=bench/server/lib.sh
source "$here/bench/server/lib.sh"
bench_request25_option "$0" "$@"

clients="${RESET_CLIENTS:-40}"
streams="${RESET_STREAMS:-1200}"
rate="${RESET_RATE:-100}"
reset_budget=100 # the resets a connection may make beyond its answered streams (the bidder's own figure)

bench_work="$(mktemp -d /tmp/qv-reset-XXXXXX)"
load_pid=""
cleanup() {
  set +e # every step runs, whatever the one before returned
  [ -n "$load_pid" ] && kill "$load_pid" 2>/dev/null && wait "$load_pid" 2>/dev/null
  bench_cleanup
}
trap cleanup EXIT
bench_need node curl mariadb redis-cli
bench_build_release

bench_start_stores "$bench_work/stores"
bench_start_bidder "$bench_work/stores/bench-env"
url="https://127.0.0.1:$bidder_port/dsp_request?dsp=demo-exchange&secret_key=demo-secret"
curl -sk --http2 -H 'x-openrtb-version: 2.5' --data-binary @"$request25" "$url" | grep -q '"seatbid":\[{' ||
  echo "note: the bidder makes no bid for $request25" >&2

# request_records: the request records stored so far, once the after-answer work has caught up (the count
# has stayed still for a second and every request record has its response record).
request_records() {
  local previous="" now still=0 _
  for _ in $(seq 600); do
    now=$(bench_mongo_status | awk '$1 == "mongodocs" && $2 ~ /request/ { q += $3 } $1 == "mongodocs" &&
      $2 ~ /response/ { r += $3 } END { print q + 0, r + 0 }')
    if [ "$now" = "$previous" ]; then still=$((still + 1)); else still=0; fi
    previous=$now
    if [ "$still" -ge 10 ] && [ "${now#* }" -ge "${now% *}" ]; then break; fi
    sleep 0.1
  done
  echo "${now% *}"
}

phases="$bench_work/phases"
mark() { echo "$(date +%s%3N) $*" >>"$phases"; }

flood() {
  node "$here/bench/server/rapid_reset.mjs" "$url" "$request25" "$clients" "$streams" 'x-openrtb-version: 2.5'
}

records_before=$(request_records)
alone=$(flood)
records_after=$(request_records)

node "$here/bench/server/fault_load.mjs" run "$url" "$request25" "$rate" h2,h1 "$bench_work/load.log" \
  >"$bench_work/load.out" 2>&1 &
load_pid=$!
for _ in $(seq 600); do grep -q started "$bench_work/load.out" && break; sleep 0.05; done
grep -q started "$bench_work/load.out" || { cat "$bench_work/load.out" >&2; exit 1; }

mark steady
sleep "${RESET_STEADY_SECONDS:-3}"
mark rapid reset
during=$(flood)
mark after
sleep "${RESET_AFTER_SECONDS:-3}"
mark @end
kill -TERM "$load_pid"
wait "$load_pid" || true
load_pid=""

connections=$(echo "$alone" | awk '{ for (i = 1; i < NF; i++) if ($i == "connections") print $(i + 1) }')
echo "release, ${BENCH_IO_THREADS:-1} I/O thread(s); flood: $clients clients x $streams streams reset after their body"
echo "flood alone: $alone"
echo "  bid pipelines run: $((records_after - records_before)); at most $reset_budget per connection:" \
  "$((reset_budget * connections)) for its $connections connections"
echo "flood during the normal client's $rate bid requests/s on each of h2 and h1: $during"
node "$here/bench/server/fault_load.mjs" report "$bench_work/load.log" "$phases"
