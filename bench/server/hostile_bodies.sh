#!/usr/bin/env bash
# What small hostile bid request bodies cost the release bidder: the demo data, its own local stores on loopback,
# one I/O thread. Each body is sent BENCH_HOSTILE_REQUESTS times, one at a time, over HTTP/2 and HTTP/1.1 (TLS,
# keep-alive, h2load); per body and protocol it prints the answer (status, what it is and its bytes), the bytes
# sent, the bidder's CPU per request (all its threads, read from /proc once the after-answer work is done), split
# as bench_cpu_split does, and its peak memory so far (VmHWM). The aim: every body answered within 50 ms of CPU.
#
# Bodies (OpenRTB 2.5 unless named 3.0; QV_MAX_JSON_VALUES is the bidder's default, 100,000):
#   sample              the demo banner request, for scale
#   segments-2.5M.gz    2.5 million empty segments in user.data[0].segment: 7.4 KB of gzip, 7.5 MB inflated
#   cap-over, .gz       the demo request with segments up to one value over the limit (400 {"nbr":2})
#   cap-at, .gz         the same at the limit exactly (its usual bid)
#   imps-segments.gz    100 impressions (the most taken) that all bid, and segments up to the limit
#   imps-text.gz        100 impressions that all bid, the viewer's buyeruid as long as QV_MAX_JSON_TEXT_BYTES
#                       (16,384) allows, of the bytes that grow most on the way out: each is not UTF-8, so it
#                       becomes U+FFFD, 9 bytes once percent-encoded into every bid's URLs
#   text-over.gz        the demo request with a buyeruid one byte over that limit (400 {"nbr":2})
#   items-ext-3.0.gz    100 items (3.0) that all bid, and the request's extension filled up to the limit
#   nul-in-text         a raw NUL inside a text (400 {"nbr":2})
#
# Usage: bench/server/hostile_bodies.sh
# Environment (all optional): BENCH_HOSTILE_REQUESTS=20 BENCH_PROTOCOLS="h2 h1" BENCH_IO_THREADS=1
#   BENCH_BODIES="<names of the list above>" (default all)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
[ $# -eq 0 ] || { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }

bench_work="$(mktemp -d /tmp/qv-bench-XXXXXX)"
# shellcheck source=bench/server/lib.sh
source "$here/bench/server/lib.sh"
trap bench_cleanup EXIT
bench_need h2load curl mariadb redis-cli python3
bench_build_release

requests="${BENCH_HOSTILE_REQUESTS:-20}"
protocols="${BENCH_PROTOCOLS:-h2 h1}"
bodies="$bench_work/bodies"
mkdir -p "$bodies"

# The bodies, written by one small program: each is "<name> <x-openrtb-version> <plain|gzip>" on standard output
# and its bytes in $bodies/<name>.
SAMPLES="$here/db/samples" BODIES="$bodies" python3 - >"$bench_work/list" <<'PY'
import gzip, json, os

samples, out = os.environ["SAMPLES"], os.environ["BODIES"]
limit = 100_000
text_limit = 16_384
banner = open(f"{samples}/banner_request_25.json", "rb").read().strip()
request30 = json.load(open(f"{samples}/request_30.json"))

def values(node):
    """The values a JSON text holds, as the bidder counts them (every value, containers included)."""
    if isinstance(node, dict):
        return 1 + sum(values(v) for v in node.values())
    if isinstance(node, list):
        return 1 + sum(values(v) for v in node)
    return 1

def with_segments(request, count):
    """`request` (bytes of an object with a user) whose viewer has one data element of `count` empty segments."""
    marker = b'"buyeruid":"viewer-demo-1"'
    assert marker in request
    return request.replace(marker, marker + b',"data":[{"id":"d1","segment":[' + b",".join([b"{}"] * count) + b"]}]")

def segments_to_fill(request, to):
    return to - values(json.loads(with_segments(request, 0)))

def write(name, version, body, compress):
    data = gzip.compress(body, 9) if compress else body
    open(f"{out}/{name}", "wb").write(data)
    print(name, version, "gzip" if compress else "plain")

def many_imps(request):
    """The banner request with 100 impressions that all bid."""
    doc = json.loads(request)
    doc["imp"] = [dict(doc["imp"][0], id=str(i + 1)) for i in range(100)]
    return json.dumps(doc, separators=(",", ":")).encode()

write("sample", "2.5", banner, False)
write("segments-2.5M.gz", "2.5", with_segments(banner, 2_500_000), True)
fill = segments_to_fill(banner, limit)
write("cap-over", "2.5", with_segments(banner, fill + 1), False)
write("cap-over.gz", "2.5", with_segments(banner, fill + 1), True)
write("cap-at", "2.5", with_segments(banner, fill), False)
write("cap-at.gz", "2.5", with_segments(banner, fill), True)
imps = many_imps(banner)
write("imps-segments.gz", "2.5", with_segments(imps, segments_to_fill(imps, limit)), True)
def with_buyeruid(request, text):
    return request.replace(b'"buyeruid":"viewer-demo-1"', b'"buyeruid":"' + text + b'"')

write("imps-text.gz", "2.5", with_buyeruid(imps, b"\x80" * text_limit), True)
write("text-over.gz", "2.5", with_buyeruid(banner, b"v" * (text_limit + 1)), True)
items = dict(request30, item=[dict(request30["item"][0], id=str(i + 1)) for i in range(100)])
items["ext"] = {"ssp": "demo", "pad": []}
items["ext"]["pad"] = [0] * (limit - values(items))
write("items-ext-3.0.gz", "3.0", json.dumps(items, separators=(",", ":")).encode(), True)
write("nul-in-text", "2.5", banner.replace(b'"demo-request-1"', b'"demo-request\x001"'), False)
PY

bench_start_stores "$bench_work/stores"
bench_start_bidder "$bench_work/stores/bench-env"
base="https://127.0.0.1:$bidder_port"
bid_path="/dsp_request?dsp=demo-exchange&secret_key=demo-secret"

# settled: the process log has stopped growing, so what follows the answers has been done.
settled() {
  local size=-1 now _
  for _ in $(seq 100); do
    now=$(stat -c %s "$bidder_log" 2>/dev/null || echo 0)
    [ "$now" = "$size" ] && return 0
    size=$now
    sleep 0.2
  done
}

# answer NAME VERSION ENCODING: "status what" of one request with that body.
answer() {
  local name=$1 version=$2 encoding=$3 status kind
  local args=(-sk --http2 --compressed -o "$bench_work/answer" -w '%{http_code}' -H "x-openrtb-version: $version")
  [ "$encoding" = gzip ] && args+=(-H "Content-Encoding: gzip")
  : >"$bench_work/answer"
  status=$(curl "${args[@]}" --data-binary @"$bodies/$name" "$base$bid_path") || true
  kind=$(grep -o '"nbr":[0-9]*' "$bench_work/answer" | head -1) || true
  [ -z "$kind" ] && kind="$(grep -o '"bid":\[' "$bench_work/answer" | wc -l) seat bids"
  echo "$status ${kind// /_} $(stat -c %s "$bench_work/answer")"
}

printf "%-18s %-5s %10s %-32s %12s %9s  %s\n" body proto "bytes" "answer (bytes)" "CPU ms/req" "peak MB" \
  "split (us/req: total group=us/threads/busiest)"
while read -r name version encoding; do
  if [ -n "${BENCH_BODIES:-}" ] && [[ " $BENCH_BODIES " != *" $name "* ]]; then continue; fi
  what=$(answer "$name" "$version" "$encoding")
  for protocol in $protocols; do
    args=(-n "$requests" -c 1 -t 1 -m 1 -d "$bodies/$name" -H "x-openrtb-version: $version")
    [ "$protocol" = h1 ] && args+=(--h1)
    [ "$encoding" = gzip ] && args+=(-H "Content-Encoding: gzip")
    settled
    bench_threads "$bidder_pid" >"$bench_work/before"
    h2load "${args[@]}" "$base$bid_path" >"$bench_work/h2load.out" 2>&1 || true
    settled
    bench_threads "$bidder_pid" >"$bench_work/after"
    done_count=$(awk '/^requests:/ { for (i = 1; i <= NF; i++) if ($(i + 1) == "done,") print $i }' "$bench_work/h2load.out")
    [ "${done_count:-0}" -gt 0 ] || { cat "$bench_work/h2load.out" >&2; exit 1; }
    split=$(bench_cpu_split "$bidder_pid" "$bench_work/before" "$bench_work/after" "$done_count")
    peak=$(awk '/^VmHWM:/ { printf "%.0f", $2 / 1024 }' "/proc/$bidder_pid/status")
    printf "%-18s %-5s %10s %-32s %12.2f %9s  %s\n" "$name" "$protocol" "$(stat -c %s "$bodies/$name")" "$what" \
      "$(echo "$split" | awk '{ print $1 / 1000 }')" "$peak" "$split"
  done
done <"$bench_work/list"
