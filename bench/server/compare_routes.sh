#!/usr/bin/env bash
# Measures two routes of the release server side by side in one run, over HTTP/2 and HTTP/1.1 (TLS,
# keep-alive), with h2load: requests per second, p50/p99 latency and the server's CPU per request (from
# /proc), then prints route B against route A as ratios. No stores: for routes that need them, see
# bid_vs_sample.sh.
#
# Usage: bench/server/compare_routes.sh
# Environment (all optional):
#   BENCH_A_PATH=/            BENCH_A_BODY=        (a file: the request is a POST with that body)
#   BENCH_B_PATH=/samplerequest  BENCH_B_BODY=<a small JSON file>
#   BENCH_B_HEADER=           (one more request header of route B, e.g. "x-openrtb-version: 3.0")
#   BENCH_REQUESTS=40000  BENCH_CLIENTS=16  BENCH_STREAMS=8 (HTTP/2 streams per connection)
#   BENCH_IO_THREADS=1    (the bidder's I/O threads; figures are per thread when 1)
#   BENCH_SERVER_ENV=<file of extra `export` lines for the server>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bench_work="$(mktemp -d /tmp/qv-bench-XXXXXX)"
# shellcheck source=bench/server/lib.sh
source "$here/bench/server/lib.sh"
trap bench_cleanup EXIT
bench_need h2load
bench_build_release

a_path="${BENCH_A_PATH:-/}"
a_body="${BENCH_A_BODY:-}"
b_path="${BENCH_B_PATH:-/samplerequest}"
b_body="${BENCH_B_BODY:-}"
b_header="${BENCH_B_HEADER:-}"
if [ -z "$b_body" ] && [ "$b_path" = /samplerequest ]; then
  b_body="$bench_work/sample.json"
  printf '{"id":"bench","imp":[{"id":"1","banner":{"w":300,"h":250}}]}' >"$b_body"
fi
requests="${BENCH_REQUESTS:-40000}"
clients="${BENCH_CLIENTS:-16}"
streams="${BENCH_STREAMS:-8}"

bench_start_bidder "${BENCH_SERVER_ENV:-}"

# run PROTOCOL PATH BODY [HEADER] -> prints "rps p50_ms p99_ms cpu_us_per_request"
run() {
  local protocol=$1 path=$2 body=$3 header=${4:-} log="$bench_work/latency.log"
  local args=(-n "$requests" -c "$clients" -t 1)
  if [ "$protocol" = h1 ]; then args+=(--h1); else args+=(-m "$streams"); fi
  [ -n "$body" ] && args+=(-d "$body")
  [ -n "$header" ] && args+=(-H "$header")
  # A short warm-up so both routes meet a warm server.
  h2load "${args[@]}" -n 2000 "https://127.0.0.1:$bidder_port$path" >/dev/null 2>&1 || true
  local out ok rps count p50 p99
  bench_threads "$bidder_pid" >"$bench_work/before"
  out=$(h2load "${args[@]}" --log-file="$log" "https://127.0.0.1:$bidder_port$path" 2>&1)
  bench_threads "$bidder_pid" >"$bench_work/after"
  ok=$(echo "$out" | awk '/^requests:/ {for (i=1;i<=NF;i++) if ($(i+1)=="succeeded,") print $i}')
  rps=$(echo "$out" | awk '/^finished in/ {print $4}')
  [ "${ok:-0}" -gt 0 ] || { echo "$out" >&2; exit 1; }
  read -r count p50 p99 _ < <(bench_percentiles "$log")
  echo "$rps $p50 $p99 $(bench_cpu_split "$bidder_pid" "$bench_work/before" "$bench_work/after" "$ok" | cut -d' ' -f1)"
}

printf "%-5s %-28s %12s %9s %9s %14s\n" proto route "req/s" "p50 ms" "p99 ms" "CPU us/req"
for protocol in h2 h1; do
  read -r a_rps a_p50 a_p99 a_cpu < <(run "$protocol" "$a_path" "$a_body")
  read -r b_rps b_p50 b_p99 b_cpu < <(run "$protocol" "$b_path" "$b_body" "$b_header")
  printf "%-5s %-28s %12s %9s %9s %14s\n" "$protocol" "A $a_path" "$a_rps" "$a_p50" "$a_p99" "$a_cpu"
  printf "%-5s %-28s %12s %9s %9s %14s\n" "$protocol" "B $b_path" "$b_rps" "$b_p50" "$b_p99" "$b_cpu"
  awk -v p="$protocol" -v ar="$a_rps" -v br="$b_rps" -v a5="$a_p50" -v b5="$b_p50" -v a9="$a_p99" -v b9="$b_p99" \
      -v ac="$a_cpu" -v bc="$b_cpu" 'BEGIN {
    printf "ratio %s B/A: req/s %.3f  p50 %.3f  p99 %.3f  CPU per request %.3f\n", p, br/ar, (a5>0?b5/a5:0), (a9>0?b9/a9:0), (ac>0?bc/ac:0) }'
done
