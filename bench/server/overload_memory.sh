#!/usr/bin/env bash
# The bidder's resident memory before, during and after an overload: bid requests at the maximum rate for a
# while (h2load, HTTP/2 and HTTP/1.1 clients at once, as many streams as it takes to keep the bidder's queues
# full), against the release bidder with the demo data and its own local stores. Prints the memory of the warm
# server before, the highest seen during the run, and 1, 3 and 10 s after the load stopped: what an overload
# left behind once its queues drained.
#
# Usage: bench/server/overload_memory.sh [--openrtb25 FILE]
# Environment (all optional):
#   OVERLOAD_SECONDS=30   how long the load runs
#   OVERLOAD_CLIENTS=32   connections per protocol; OVERLOAD_STREAMS=32 streams per HTTP/2 connection
#   BENCH_IO_THREADS=1    the bidder's I/O threads
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# shellcheck source=bench/server/lib.sh
source "$here/bench/server/lib.sh"
bench_request25_option "$0" "$@"

seconds="${OVERLOAD_SECONDS:-30}"
clients="${OVERLOAD_CLIENTS:-32}"
streams="${OVERLOAD_STREAMS:-32}"

bench_work="$(mktemp -d /tmp/qv-overload-XXXXXX)"
load_pids=()
cleanup() {
  set +e
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  bench_cleanup
}
trap cleanup EXIT
bench_need h2load curl mariadb redis-cli
bench_build_release
bench_start_stores "$bench_work/stores"
bench_start_bidder "$bench_work/stores/bench-env"
url="https://127.0.0.1:$bidder_port/dsp_request?dsp=demo-exchange&secret_key=demo-secret"
curl -sk --http2 --data-binary @"$request25" "$url" | grep -q '"seatbid":\[{' ||
  { echo "the bidder makes no bid for $request25" >&2; exit 1; }

# Resident and anonymous resident memory in MB (the rest is code and files mapped in).
memory() {
  awk '/^VmRSS:/ { r = $2 } /^RssAnon:/ { a = $2 } END { printf "%.1f %.1f\n", r / 1024, a / 1024 }' \
    "/proc/$bidder_pid/status"
}
show() { printf "%7.1f MB resident, %7.1f MB of it heap and stacks\n" "$1" "$2"; }

# A warm server: every code path of a bid on both protocols, then a pause for the work after the answers.
h2load -c 4 -m 4 -t 1 -n 2000 -d "$request25" "$url" >/dev/null 2>&1 || true
h2load --h1 -c 4 -t 1 -n 2000 -d "$request25" "$url" >/dev/null 2>&1 || true
sleep 3
read -r before_rss before_anon < <(memory)

h2load -c "$clients" -m "$streams" -t 1 -D "$seconds" -d "$request25" "$url" >"$bench_work/h2.out" 2>&1 &
load_pids+=($!)
h2load --h1 -c "$clients" -t 1 -D "$seconds" -d "$request25" "$url" >"$bench_work/h1.out" 2>&1 &
load_pids+=($!)
peak_rss=0 peak_anon=0
while kill -0 "${load_pids[0]}" 2>/dev/null || kill -0 "${load_pids[1]}" 2>/dev/null; do
  read -r rss anon < <(memory)
  if awk -v a="$rss" -v b="$peak_rss" 'BEGIN { exit !(a > b) }'; then peak_rss=$rss peak_anon=$anon; fi
  sleep 0.5
done
for pid in "${load_pids[@]}"; do wait "$pid" || true; done
load_pids=()
stopped=$(date +%s%3N)

echo "overload: ${seconds} s of bid requests at the maximum rate, $clients HTTP/2 connections x $streams streams" \
  "and $clients HTTP/1.1 connections; release, ${BENCH_IO_THREADS:-1} I/O thread(s)"
for protocol in h2 h1; do
  echo "  $protocol: $(awk '/^requests:/ { print $2 " sent, " $8 " succeeded" } /^finished in/ { print $4 " req/s" }' \
    "$bench_work/$protocol.out" | paste -sd, -)"
done
echo "  before:        $(show "$before_rss" "$before_anon")"
echo "  during (peak): $(show "$peak_rss" "$peak_anon")"
for after in 1 3 10; do
  sleep "$(awk -v s="$after" -v from="$stopped" -v now="$(date +%s%3N)" \
    'BEGIN { d = s - (now - from) / 1000; print (d > 0 ? d : 0) }')"
  read -r rss anon < <(memory)
  printf "  %2d s after:    %s\n" "$after" "$(show "$rss" "$anon")"
done
kill -0 "$bidder_pid" 2>/dev/null || echo "note: the bidder exited during the run" >&2
