#!/usr/bin/env bash
# scripts/run.sh as an operator uses it: two runs in one checkout, on two ports, each with stores of its own. A bid
# of the demo exchange on each; SIGTERM to the first run's script stops its bidder and its stores and leaves no
# process behind, while the second goes on bidding; then the second is stopped the same way.
#
#   tests/server/run_script_test.sh BIDDER_BINARY
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
binary="$1"
work="$(mktemp -d)"
runs=()

fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/run-*.log; do
    echo "--- $log" >&2
    tail -n 30 "$log" >&2 || true
  done
  exit 1
}

cleanup() {
  local pid
  for pid in "${runs[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${runs[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Node is there already: the stores' script needs it.
free_port() {
  node -e 'const s = require("net").createServer(); s.listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })'
}

# A run in a clean environment: no store settings of the test's own reach it, so it starts stores of its own.
start_run() {
  local port="$1"
  env -i PATH="$PATH" HOME="$HOME" TMPDIR="${TMPDIR:-/tmp}" QV_RUN_BINARY="$binary" QV_LISTEN_PORT="$port" \
    QV_LISTEN_HOST=127.0.0.1 "$repo/scripts/run.sh" >"$work/run-$port.log" 2>&1 &
  runs+=("$!")
}

wait_started() {
  local port="$1" i
  for ((i = 0; i < 1200; i++)); do
    grep -q "Server started at" "$work/run-$port.log" && return 0
    sleep 0.1
  done
  fail "the run on port $port did not start"
}

bids() {
  curl -k -s --max-time 20 -H 'x-openrtb-version: 2.5' --data-binary @"$repo/db/samples/banner_request_25.json" \
    "https://127.0.0.1:$1/dsp_request?dsp=demo-exchange&secret_key=demo-secret" | grep -q '"seatbid":\[{'
}

# The run's bidder and its three stores.
processes_of() {
  local run="$1" state="$repo/.services/run-$1" name
  pgrep -P "$run" -x tavelund-dsp || true
  for name in mysql redis mongo; do
    [ -s "$state/$name.pid" ] && cat "$state/$name.pid"
  done
}

gone() {
  local pid stat
  for pid in "$@"; do
    stat="$(cat "/proc/$pid/stat" 2>/dev/null)" || continue
    stat="${stat##*) }"
    [ "${stat%% *}" = Z ] || return 1
  done
}

stop_run() {
  local run="$1" status=0 pids i
  mapfile -t pids < <(processes_of "$run")
  [ "${#pids[@]}" -eq 4 ] || fail "run $run: expected a bidder and three stores, found: ${pids[*]}"
  kill -TERM "$run"
  wait "$run" || status=$?
  [ "$status" -eq 0 ] || fail "run $run ended with status $status"
  for ((i = 0; i < 100; i++)); do
    gone "${pids[@]}" && return 0
    sleep 0.1
  done
  fail "run $run left processes behind: ${pids[*]}"
}

port1="$(free_port)"
port2="$(free_port)"
start_run "$port1"
start_run "$port2"
wait_started "$port1"
wait_started "$port2"
bids "$port1" || fail "no bid on port $port1"
bids "$port2" || fail "no bid on port $port2"
if [ ! -d "$repo/.services/run-${runs[0]}" ] || [ ! -d "$repo/.services/run-${runs[1]}" ]; then
  fail "the runs have no store folders of their own"
fi

first="${runs[0]}" second="${runs[1]}"
stop_run "$first"
bids "$port2" || fail "the second run stopped bidding when the first one ended"
stop_run "$second"
runs=()
rm -rf "$repo/.services/run-$first" "$repo/.services/run-$second"
echo "run.sh: two runs side by side, each stopped by SIGTERM without leftovers"
