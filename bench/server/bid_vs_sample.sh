#!/usr/bin/env bash
# The bid endpoint against /samplerequest on the release bidder, side by side in one run over HTTP/2 and
# HTTP/1.1 (TLS, keep-alive, h2load): the demo data, its own local stores on loopback, one I/O thread.
#
# Per route and protocol, a run at the maximum rate (BENCH_REQUESTS requests, BENCH_SAMPLE_REQUESTS for
# /samplerequest, so that each run lasts about as long and the cheap route's figure rests on as much CPU time
# as the others') gives, per request:
#   - the bidder's CPU, split by thread name (the first thread is "main"; unnamed threads carry the
#     process's name; numbered threads such as qv-work-0, qv-work-1 form one group), with the busiest thread
#     of each group;
#   - the CPU of each store process (mariadbd, redis-server, the MongoDB test server);
#   - round trips per store, from the stores' own counters (MariaDB SHOW GLOBAL STATUS, Redis INFO replies
#     written and commandstats, the MongoDB test server's message counters) and the records stored;
#   - requests per second per bidder core (requests / bidder CPU seconds).
# Every reading is taken once the after-answer work is done: the response records have caught up with the
# request records and the counters and the process log have stopped growing.
# A second run at half the maximum rate gives p50/p99 latency. Ratio lines put each bid route against
# /samplerequest.
#
# Usage: bench/server/bid_vs_sample.sh [--openrtb25 FILE] [--openrtb30 FILE]
#   --openrtb25 FILE  the OpenRTB 2.5 request (default db/samples/banner_request_25.json)
#   --openrtb30 FILE  also measure an OpenRTB 3.0 request (x-openrtb-version: 3.0)
# Environment (all optional): BENCH_REQUESTS=20000 BENCH_SAMPLE_REQUESTS=(five times BENCH_REQUESTS)
#   BENCH_CLIENTS=16 BENCH_STREAMS=8 (HTTP/2 streams per connection) BENCH_HALF_SECONDS=5 BENCH_IO_THREADS=1
#   BENCH_PROTOCOLS="h2 h1"
#   BENCH_OPENRTB=3.0 (as --openrtb30 db/samples/request_30.json, the demo exchange's signed sample)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

request25="$here/db/samples/banner_request_25.json"
request30=""
[ "${BENCH_OPENRTB:-2.5}" = 3.0 ] && request30="$here/db/samples/request_30.json"
while [ $# -gt 0 ]; do
  case "$1" in
    --openrtb25) request25=$2; shift 2 ;;
    --openrtb30) request30=$2; shift 2 ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
for f in "$request25" $request30; do [ -r "$f" ] || { echo "cannot read $f" >&2; exit 2; }; done

bench_work="$(mktemp -d /tmp/qv-bench-XXXXXX)"
# shellcheck source=bench/server/lib.sh
source "$here/bench/server/lib.sh"
trap bench_cleanup EXIT
bench_need h2load curl mariadb redis-cli
bench_build_release

requests="${BENCH_REQUESTS:-20000}"
sample_requests="${BENCH_SAMPLE_REQUESTS:-$((requests * 5))}"
clients="${BENCH_CLIENTS:-16}"
streams="${BENCH_STREAMS:-8}"
half_seconds="${BENCH_HALF_SECONDS:-5}"

bench_start_stores "$bench_work/stores"
bench_start_bidder "$bench_work/stores/bench-env"
bench_calibrate_counters
base="https://127.0.0.1:$bidder_port"
bid_path="/dsp_request?dsp=demo-exchange&secret_key=demo-secret"

# route NAME REQUESTS PATH BODY [HEADER]: REQUESTS at the maximum rate
routes=("sample|$sample_requests|/samplerequest|$request25|")
routes+=("bid25|$requests|$bid_path|$request25|x-openrtb-version: 2.5")
[ -n "$request30" ] && routes+=("bid30|$requests|$bid_path|$request30|x-openrtb-version: 3.0")

# One request of each route first, to show what is measured: a bid, a no-bid reason or an empty answer.
for route in "${routes[@]}"; do
  IFS='|' read -r name _ path body header <<<"$route"
  : >"$bench_work/answer" # an empty answer (204) writes no file
  answer=$(curl -sk --http2 -o "$bench_work/answer" -w '%{http_code}' ${header:+-H "$header"} \
    --data-binary @"$body" "$base$path") || true
  kind=$(grep -o '"seatbid":\[{\|"nbr":[0-9]*' "$bench_work/answer" | head -1 | sed 's/"seatbid":\[{/bid/') || true
  echo "$name answers $answer ${kind:-$(head -c 60 "$bench_work/answer")}"
done

# mongo_records KIND: the request or response records stored so far, of either OpenRTB version.
mongo_records() { awk -v kind="$1" '$1 == "mongodocs" && $2 ~ kind { n += $3 } END { print n + 0 }' "$bench_work/poll"; }

# What the after-answer work leaves behind: the MongoDB counters and the size of the process log and output.
poll() {
  bench_mongo_status >"$bench_work/poll"
  stat -c %s "$bidder_log" "$bench_work/server.out" 2>/dev/null >>"$bench_work/poll" || true
}

# Waits until the after-answer work of the requests sent so far is done: the response records have caught
# up with the request records, and the MongoDB counters and the process log have stayed still for 0.3 s
# (or 3 s when some request stays without a response record).
settle() {
  local deadline=$((SECONDS + ${BENCH_SETTLE_SECONDS:-60})) previous="" now still=0
  while [ "$SECONDS" -lt "$deadline" ]; do
    poll
    now=$(LC_ALL=C sort "$bench_work/poll")
    if [ "$now" = "$previous" ]; then still=$((still + 1)); else still=0; fi
    previous=$now
    if [ "$still" -ge 3 ]; then
      [ "$(mongo_records response)" -ge "$(mongo_records request)" ] && return 0
      [ "$still" -ge 30 ] && {
        echo "note: $(mongo_records request) request records, $(mongo_records response) response records" >&2
        return 0
      }
    fi
    sleep 0.1
  done
  echo "note: after-answer work still running after ${BENCH_SETTLE_SECONDS:-60}s" >&2
}

processes=(bidder mysql redis mongo)
pid_of() { if [ "$1" = bidder ]; then echo "$bidder_pid"; else bench_store_pid "$1"; fi; }

snapshot() { # snapshot PREFIX: the processes' threads, the stores' counters and the time
  local name
  for name in "${processes[@]}"; do bench_threads "$(pid_of "$name")" >"$1.$name"; done
  bench_store_counters >"$1.counters"
  date +%s%N >"$1.time"
}

seconds_between() { echo $((($(cat "$2.time") - $(cat "$1.time")) / 1000)) | awk '{ printf "%.6f", $1 / 1e6 }'; }

# The CPU each process spends per second with nothing sent but this script's own polling, taken off every
# figure below.
declare -A idle
measure_idle() {
  local name seconds
  snapshot "$bench_work/idle0"
  for _ in $(seq 15); do poll; sleep 0.1; done
  snapshot "$bench_work/idle1"
  seconds=$(seconds_between "$bench_work/idle0" "$bench_work/idle1")
  for name in "${processes[@]}"; do
    idle[$name]=$(bench_cpu_split "$(pid_of "$name")" "$bench_work/idle0.$name" "$bench_work/idle1.$name" "$seconds")
  done
}

# cpu_of NAME REQUESTS: the split of process NAME between the snapshots "before" and "after"
cpu_of() {
  bench_cpu_split "$(pid_of "$1")" "$bench_work/before.$1" "$bench_work/after.$1" "$2" "${idle[$1]}" \
    "$(seconds_between "$bench_work/before" "$bench_work/after")"
}

# h2load_args PROTOCOL BODY HEADER
h2load_args() {
  args=(-c "$clients" -t 1 -d "$2")
  [ -n "$3" ] && args+=(-H "$3")
  if [ "$1" = h1 ]; then args+=(--h1); else args+=(-m "$streams"); fi
}

# measure PROTOCOL NAME REQUESTS PATH BODY HEADER: prints the table row, keeps the detail lines in
# $bench_work/detail
measure() {
  local protocol=$1 name=$2 sent=$3 path=$4 body=$5 header=$6 out answered ok wall rps
  h2load_args "$protocol" "$body" "$header"
  h2load "${args[@]}" -n 2000 "$base$path" >/dev/null 2>&1 || true # a warm server for every route
  settle
  snapshot "$bench_work/before"
  out=$(h2load "${args[@]}" -n "$sent" "$base$path" 2>&1) || { echo "$out" >&2; exit 1; }
  settle
  snapshot "$bench_work/after"
  answered=$(echo "$out" | awk '/^requests:/ { for (i = 1; i < NF; i++) if ($(i + 1) == "done,") print $i }')
  ok=$(echo "$out" | awk '/^status codes:/ { print $3 }')
  rps=$(echo "$out" | awk '/^finished in/ { print $4 }')
  wall=$(echo "$out" | awk '/^finished in/ { t = $3; sub(/,$/, "", t)
    f = t ~ /ms$/ ? 1e-3 : t ~ /us$/ ? 1e-6 : 1; sub(/[mu]?s$/, "", t); printf "%.2f", t * f }')
  [ "${answered:-0}" -gt 0 ] || { echo "$out" >&2; exit 1; }
  [ "$ok" = "$answered" ] || echo "note: $protocol $name: $((answered - ok)) of $answered answers were not 2xx" >&2

  local bidder cpu store stores=""
  bidder=$(cpu_of bidder "$answered")
  cpu=${bidder%% *}
  for store in mysql redis mongo; do stores+=" | $store $(cpu_of "$store" "$answered" | cut -d' ' -f1)"; done

  # Half the maximum rate, spread over the same clients; latency from the per-request log.
  local per_client count p50 p99 max
  per_client=$(awk -v r="$rps" -v c="$clients" 'BEGIN { printf "%.3f", r / 2 / c }')
  rm -f "$bench_work/half.log"
  h2load "${args[@]}" -D "$half_seconds" --warm-up-time=1 --rps="$per_client" \
    --log-file="$bench_work/half.log" "$base$path" >/dev/null 2>&1 || true
  read -r count p50 p99 max < <(bench_percentiles "$bench_work/half.log")
  settle

  printf "%-5s %-7s %10.0f %11.0f %11.2f %9.0f %8s %8s %8s\n" "$protocol" "$name" "$rps" \
    "$(awk -v c="$cpu" 'BEGIN { print (c > 0 ? 1e6 / c : 0) }')" "$cpu" \
    "$(awk -v n="$count" -v s="$half_seconds" 'BEGIN { print n / s }')" "$p50" "$p99" "$max"
  {
    echo "  $protocol $name bidder CPU us/req by thread: $(echo "${bidder#* }" | tr ' ' '\n' | LC_ALL=C sort |
      awk -F'[=/]' '{ printf "%s%s %s (%d thread%s, busiest %s)", (NR > 1 ? " | " : ""), $1, $2, $3,
        ($3 == 1 ? "" : "s"), $4 }');" \
      "$(awk -v c="$cpu" -v r="$rps" 'BEGIN { printf "%.2f", c * r / 1e6 }')" \
      "cores busy at the maximum rate (${wall} s)"
    echo "  $protocol $name store CPU us/req:${stores# |}"
    echo "  $protocol $name round trips/req:" \
      "$(bench_round_trips "$bench_work/before.counters" "$bench_work/after.counters" "$answered")"
  } >>"$bench_work/detail"
  echo "$name $cpu $rps $p99" >>"$bench_work/figures.$protocol"
}

measure_idle
if [ "$(bench_threads "$bidder_pid" | awk -v pid="$bidder_pid" '$1 != pid && $1 != "process" { print $2 }' | sort -u |
  wc -l)" -le 1 ]; then
  echo "note: the bidder's threads carry no names of their own; beside main they form one group"
fi
echo "release, ${BENCH_IO_THREADS:-1} I/O thread(s), $requests requests per bid route ($sample_requests for the" \
  "sample) at the maximum rate," \
  "$clients clients" \
  "(HTTP/2: $streams streams each); latency over ${half_seconds} s at half that rate; CPU is per request, less" \
  "each process's idle CPU, read once the after-answer work is done"
printf "%-5s %-7s %10s %11s %11s %9s %8s %8s %8s\n" proto route "max req/s" "req/s/core" "CPU us/req" \
  "half r/s" "p50 ms" "p99 ms" "max ms"
for protocol in ${BENCH_PROTOCOLS:-h2 h1}; do
  : >"$bench_work/detail"
  : >"$bench_work/figures.$protocol"
  for route in "${routes[@]}"; do
    IFS='|' read -r name sent path body header <<<"$route"
    measure "$protocol" "$name" "$sent" "$path" "$body" "$header"
  done
  cat "$bench_work/detail"
  awk -v p="$protocol" 'NR == 1 { c = $2; r = $3; l = $4; next }
    { printf "ratio %s %s/sample: CPU per request %.1fx  req/s %.3fx  p99 at half rate %.1fx\n", p, $1, $2 / c,
        $3 / r, (l > 0 ? $4 / l : 0) }' \
    "$bench_work/figures.$protocol"
done
