#!/usr/bin/env bash
# A large audience segment file replaced under load, on the release bidder with the demo data and its own local
# stores: which threads parse it, and whether the answers wait for it.
#
# The demo campaign 111 (the one the sample banner request gets) also calls the audience rule of segment "big",
# whose file holds SWAP_IDS viewer ids, the viewer of every bid request among them. Bid requests carrying that
# viewer's dmp cookie and /samplerequest calls go out at SWAP_RATE per second each, on HTTP/2 and HTTP/1.1, on an
# open schedule (fault_load.mjs). Three phases of SWAP_PHASE_SECONDS each: before, during (the file is replaced
# by another of as many ids at its start, written aside and renamed into place) and after. Per phase: the bidder's
# CPU by thread name in milliseconds ("total group=ms/threads/busiest_ms"; qv-io are the I/O threads,
# qv-segments the thread that checks and parses kept segment files), and per load and protocol the requests sent
# and answered, the outcome mix and p50/p99/max latency.
#
# Usage: bench/server/segment_swap.sh
# Environment (all optional): SWAP_IDS=1500000 SWAP_RATE=200 SWAP_PHASE_SECONDS=10 BENCH_IO_THREADS=2
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
[ $# -eq 0 ] || { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }

bench_work="$(mktemp -d /tmp/qv-bench-XXXXXX)"
# shellcheck source=bench/server/lib.sh
source "$here/bench/server/lib.sh"
pids=()
cleanup() {
  set +e # every step runs, whatever the one before returned
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  bench_cleanup
}
trap cleanup EXIT
bench_need node curl mariadb
bench_build_release

ids="${SWAP_IDS:-1500000}"
rate="${SWAP_RATE:-200}"
phase="${SWAP_PHASE_SECONDS:-10}"
viewer="viewer-$((ids / 2))"

# segment_file PATH FIRST: ids viewer-FIRST .. viewer-(FIRST + ids - 1), one record each with a second field.
segment_file() {
  awk -v first="$2" -v n="$ids" 'BEGIN { for (i = first; i < first + n; i++) printf "viewer-%d,1\n", i }' >"$1"
}

bench_start_stores "$bench_work/stores"
bench_sql -e "UPDATE rv_campaigns SET compiledlimitation =
    CONCAT(compiledlimitation, ' and MAX_checkClient_Segment(big,=~)') WHERE campaignid = 111"
mkdir -p "$bench_work/segments"
segment_file "$bench_work/segments/seg_big.csv" 0
{ cat "$bench_work/stores/bench-env"; echo "export QV_SEGMENT_DIR=$bench_work/segments"; } >"$bench_work/env"
BENCH_IO_THREADS="${BENCH_IO_THREADS:-2}" bench_start_bidder "$bench_work/env"
base="https://127.0.0.1:$bidder_port"
request="$here/db/samples/banner_request_25.json"

answer=$(curl -sk --http2 -H 'x-openrtb-version: 2.5' -H "cookie: dmp=$viewer" --data-binary @"$request" \
  "$base/dsp_request?dsp=demo-exchange&secret_key=demo-secret")
grep -q '"seatbid":\[{' <<<"$answer" || { echo "the segment's viewer gets no bid: $answer" >&2; exit 1; }

# load NAME PATH HEADERS: a steady load in the background, its log in $bench_work/NAME.log
load() {
  LOAD_HEADERS="$3" node "$here/bench/server/fault_load.mjs" run "$base$2" "$request" "$rate" h2,h1 \
    "$bench_work/$1.log" 30000 >"$bench_work/$1.out" 2>&1 &
  pids+=($!)
}
load bids "/dsp_request?dsp=demo-exchange&secret_key=demo-secret" "x-openrtb-version: 2.5|cookie: dmp=$viewer"
load sample /samplerequest ""
for name in bids sample; do
  for _ in $(seq 200); do grep -q started "$bench_work/$name.out" && break; sleep 0.1; done
  grep -q started "$bench_work/$name.out" || { cat "$bench_work/$name.out" >&2; exit 1; }
done

now_ms() { date +%s%3N; }
phases="$bench_work/phases"
: >"$phases"
cpu_lines=()
# run_phase LABEL [ACTION]: the phase's start mark, ACTION, then its length, with the bidder's CPU around it
run_phase() {
  echo "$(now_ms) $1" >>"$phases"
  bench_threads "$bidder_pid" >"$bench_work/cpu0"
  [ $# -lt 2 ] || "$2"
  sleep "$phase"
  bench_threads "$bidder_pid" >"$bench_work/cpu1"
  cpu_lines+=("$1: $(bench_cpu_split "$bidder_pid" "$bench_work/cpu0" "$bench_work/cpu1" 1000)")
}
segment_file "$bench_work/segments/seg_big.csv.new" 1  # written aside before the phases: as many ids, another file
replace() { mv "$bench_work/segments/seg_big.csv.new" "$bench_work/segments/seg_big.csv"; }

echo "segment swap: a $ids-id segment file replaced under $rate bid requests/s (with its viewer's cookie) and" \
  "$rate /samplerequest/s, each on HTTP/2 and HTTP/1.1; ${BENCH_IO_THREADS:-2} I/O threads; $phase s phases"
run_phase before
run_phase during replace
run_phase after
echo "$(now_ms) @end" >>"$phases"
for pid in "${pids[@]}"; do kill -TERM "$pid"; done
for pid in "${pids[@]}"; do wait "$pid" || true; done
pids=()
kill -0 "$bidder_pid" 2>/dev/null || echo "note: the bidder exited during the run" >&2

echo "bidder CPU per phase, ms (total group=ms/threads/busiest_ms):"
printf '  %s\n' "${cpu_lines[@]}"
for name in bids sample; do
  echo "$name:"
  node "$here/bench/server/fault_load.mjs" report "$bench_work/$name.log" "$phases" | sed 's/^/  /'
done
