#!/usr/bin/env bash
# Measures two routes of the release server side by side in one run, over HTTP/2 and HTTP/1.1 (TLS,
# keep-alive), with h2load: requests per second, p50/p99 latency and the server's CPU seconds per request
# (from /proc), then prints route B against route A as ratios.
#
# Usage: bench/server/compare_routes.sh
# Environment (all optional):
#   BENCH_A_PATH=/            BENCH_A_BODY=        (a file: the request is a POST with that body)
#   BENCH_B_PATH=/samplerequest  BENCH_B_BODY=<a small JSON file>
#   BENCH_B_HEADER=           (one more request header of route B, e.g. "x-openrtb-version: 3.0")
#   BENCH_REQUESTS=40000  BENCH_CLIENTS=16  BENCH_STREAMS=8 (HTTP/2 streams per connection)
#   BENCH_IO_THREADS=1    (the bidder's I/O threads; figures are per thread when 1)
#   BENCH_SERVER_ENV=<file of extra `export` lines for the server, e.g. the stores' env>
#   BENCH_WATCH="name:pid ..."  other processes (the stores) whose CPU per request is printed beside the bidder's
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
binary="$here/build/release/src/server/tavelund-dsp"
"$here/scripts/build.sh" release tavelund-dsp >/dev/null  # incremental: keeps the measured binary current
command -v h2load >/dev/null || { echo "h2load missing: run scripts/install-deps.sh" >&2; exit 1; }

work="$(mktemp -d /tmp/qv-bench-XXXXXX)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

a_path="${BENCH_A_PATH:-/}"
a_body="${BENCH_A_BODY:-}"
b_path="${BENCH_B_PATH:-/samplerequest}"
b_body="${BENCH_B_BODY:-}"
b_header="${BENCH_B_HEADER:-}"
if [ -z "$b_body" ] && [ "$b_path" = /samplerequest ]; then
  b_body="$work/sample.json"
  printf '{"id":"bench","imp":[{"id":"1","banner":{"w":300,"h":250}}]}' >"$b_body"
fi
requests="${BENCH_REQUESTS:-40000}"
clients="${BENCH_CLIENTS:-16}"
streams="${BENCH_STREAMS:-8}"

mkdir -p "$work/ws/log"
"$here/scripts/make-cert.sh" "$work/cert" >/dev/null
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
(
  [ -n "${BENCH_SERVER_ENV:-}" ] && source "$BENCH_SERVER_ENV"
  export QV_NOTICE_SECRET="${QV_NOTICE_SECRET:-bench-notice-secret}"
  export QV_WORKSPACE="$work/ws" QV_LISTEN_HOST=127.0.0.1 QV_LISTEN_PORT="$port"
  export QV_CERT_FILE="$work/cert/cert.pem" QV_KEY_FILE="$work/cert/key.pem"
  export QV_IO_THREADS="${BENCH_IO_THREADS:-1}"
  exec "$binary"
) 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 100); do grep -q "Server started" "$work/server.err" 2>/dev/null && break; sleep 0.05; done
grep -q "Server started" "$work/server.err" || { cat "$work/server.err" >&2; exit 1; }

cpu_ticks() { awk '{print $14 + $15}' "/proc/${1:-$server_pid}/stat"; }
watch_ticks() {
  local entry out=""
  for entry in ${BENCH_WATCH:-}; do out+="${entry%%:*}=$(cpu_ticks "${entry##*:}") "; done
  echo "$out"
}
ticks_per_second=$(getconf CLK_TCK)

# run PROTOCOL PATH BODY [HEADER] -> prints "rps p50_ms p99_ms cpu_us_per_request"
run() {
  local protocol=$1 path=$2 body=$3 header=${4:-} log="$work/latency.log"
  local args=(-n "$requests" -c "$clients" -t 1 --log-file="$log")
  if [ "$protocol" = h1 ]; then args+=(--h1); else args+=(-m "$streams"); fi
  [ -n "$body" ] && args+=(-d "$body")
  [ -n "$header" ] && args+=(-H "$header")
  # A short warm-up so both routes meet a warm server.
  h2load "${args[@]/#--log-file=*/--log-file=/dev/null}" -n 2000 "https://127.0.0.1:$port$path" >/dev/null 2>&1 || true
  local before after out watch_before watch_after
  before=$(cpu_ticks)
  watch_before=$(watch_ticks)
  out=$(h2load "${args[@]}" "https://127.0.0.1:$port$path" 2>&1)
  after=$(cpu_ticks)
  watch_after=$(watch_ticks)
  local ok rps
  ok=$(echo "$out" | awk '/^requests:/ {for (i=1;i<=NF;i++) if ($(i+1)=="succeeded,") print $i}')
  rps=$(echo "$out" | awk '/^finished in/ {print $4}')
  [ "${ok:-0}" -gt 0 ] || { echo "$out" >&2; exit 1; }
  if [ -n "${BENCH_WATCH:-}" ]; then
    paste -d' ' <(echo "$watch_before" | tr ' ' '\n') <(echo "$watch_after" | tr ' ' '\n') | awk -v ok="$ok" \
      -v hz="$ticks_per_second" -v path="$path" -v p="$protocol" \
      'NF == 2 { split($1, a, "="); split($2, b, "="); printf "  %s %s %s CPU us/req %.2f\n", p, path, a[1], (b[2] - a[2]) / hz / ok * 1e6 }' >&2
  fi
  sort -n -k3 "$log" | awk -v ticks="$((after - before))" -v hz="$ticks_per_second" -v ok="$ok" -v rps="$rps" '
    { lat[NR] = $3 }
    END {
      p50 = lat[int(NR * 0.50) > 0 ? int(NR * 0.50) : 1] / 1000
      p99 = lat[int(NR * 0.99) > 0 ? int(NR * 0.99) : 1] / 1000
      printf "%s %.3f %.3f %.2f\n", rps, p50, p99, ticks / hz / ok * 1e6
    }'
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
