#!/usr/bin/env bash
# Plays an exchange and a browser against a running bidder: one bid request, then the billing notice, the
# impression and the click of the bid it gets, each printed with its HTTP status.
#
# The URLs are taken from the answer exactly as the bidder wrote them (signatures and all); the script only fills
# in the auction macros (${AUCTION_PRICE}, ${AUCTION_IMP_ID}, ...) the way an exchange does before calling a
# notice URL, with the values of the bid itself. The billing price is the bid's own price unless DEMO_PRICE says.
#
# Usage: scripts/demo.sh [REQUEST_FILE]   (an OpenRTB 2.5 request; default db/samples/banner_request_25.json)
# Environment (all optional):
#   DEMO_BIDDER=https://127.0.0.1:8080   where the bid request goes
#   DEMO_EXCHANGE=demo-exchange DEMO_SECRET=demo-secret   the exchange account (db/demo.sql)
#   DEMO_PRICE=<the bid's price>   the clearing price (CPM) put in for ${AUCTION_PRICE}
#   DEMO_CURL_OPTS="--http1.1"   more curl options for every call, e.g. --connect-to HOST:PORT:ADDR:PORT when
#                                the host or port in the bidder's own URLs does not lead to it from here
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

case "${1:-}" in
  -h | --help)
    sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'
    exit 0
    ;;
esac
request="${1:-$here/db/samples/banner_request_25.json}"
bidder="${DEMO_BIDDER:-https://127.0.0.1:8080}"
exchange="${DEMO_EXCHANGE:-demo-exchange}"
secret="${DEMO_SECRET:-demo-secret}"
read -r -a extra <<<"${DEMO_CURL_OPTS:-}"
# -k: the local run's certificate is self-signed.
# -g: the URLs are sent as they are, without curl's own {} and [] patterns.
curl_opts=(-sS -k -g "${extra[@]}")

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Calls one URL, prints the step, its status and (for a redirect) where it leads; the body goes to $work/body.
# Exits when the bidder cannot be reached at all.
call() {
  local step="$1"
  shift
  local written
  if ! written="$(curl "${curl_opts[@]}" -o "$work/body" -w '%{http_code} %{redirect_url}' "$@")"; then
    echo "$step: no answer (is the bidder running at $bidder?)" >&2
    exit 1
  fi
  local status="${written%% *}" location="${written#* }"
  echo "$step: HTTP $status${location:+ -> $location}"
}

# The first string value of member $1 in the answer (compact JSON, no escaped quotes in the values read here).
member() { grep -o "\"$1\":\"[^\"]*\"" "$work/answer" | head -n 1 | sed 's/^"[^"]*":"//; s/"$//' || true; }
# The first number value of member $1 in the answer.
number() { grep -o "\"$1\":[-0-9.eE+]*" "$work/answer" | head -n 1 | sed 's/^"[^"]*"://' || true; }

# One level of JSON string escapes undone, as far as the bidder's URLs need: it escapes <, > and & as \u003c,
# \u003e and \u0026 (a backslash is kept apart first, so that an escaped escape comes out one level down).
unescape() {
  sed -e 's/\\\\/\x01/g' -e 's/\\u0026/\&/g; s/\\u003c/</g; s/\\u003e/>/g; s/\\\//\//g; s/\\"/"/g' -e 's/\x01/\\/g'
}
# Answer text as plain text: two levels, for the native object that travels as a JSON string inside the answer;
# then the markup's XML escape of &.
plain() { unescape | unescape | sed -e 's/&amp;/\&/g'; }

# The first URL of the bidder's route $1 anywhere in the answer (markup included); a URL ends where a quote, a
# bracket (VAST's CDATA end) or a blank does.
route_url() { plain <"$work/answer" | grep -o "https\?://[^]\"'<>[ ]*/$1?[^]\"'<>[ ]*" | head -n 1 || true; }

echo "== bid request: $(basename "$request") to $bidder/dsp_request (exchange $exchange)"
call "bid" -H 'x-openrtb-version: 2.5' --data-binary "@$request" \
  "$bidder/dsp_request?dsp=$exchange&secret_key=$secret"
cp "$work/body" "$work/answer"
if ! grep -q '"price":' "$work/answer"; then
  echo "no bid in the answer: $(cat "$work/answer")" >&2
  exit 1
fi

auction_id="$(member id)"
bid_id="$(member bidid)"
imp_id="$(member impid)"
seat_id="$(member seat)"
ad_id="$(member adid)"
currency="$(member cur)"
bid_price="$(number price)"
price="${DEMO_PRICE:-$bid_price}"
echo "bid: auction $auction_id, bid id $bid_id, impression $imp_id, ad $ad_id, price $bid_price ${currency:-USD}"

# The macros an exchange fills in, for both OpenRTB versions' names.
fill() {
  local url="$1" name value
  local -A values=(
    [ID]="$auction_id" [BID_ID]="$bid_id" [IMP_ID]="$imp_id" [ITEM_ID]="$imp_id" [SEAT_ID]="$seat_id"
    [AD_ID]="$ad_id" [MEDIA_ID]="$ad_id" [PRICE]="$price" [CURRENCY]="${currency:-USD}" [LOSS]="0"
  )
  for name in "${!values[@]}"; do
    value="${values[$name]}"
    url="${url//\$\{AUCTION_$name\}/$value}"
    url="${url//\$\{OPENRTB_$name\}/$value}"
  done
  printf '%s' "$url"
}

billing="$(member burl | plain)"
[ -n "$billing" ] || billing="$(member nurl | plain)"
if [ -n "$billing" ]; then
  echo "== billing notice at a clearing price of $price (the bid's burl, macros filled in)"
  billing="$(fill "$billing")"
  echo "$billing"
  call "billing notice" "$billing"
else
  echo "== the bid carries no billing notice URL"
fi

impression="$(route_url imp_url)"
if [ -n "$impression" ]; then
  echo "== impression (the markup's impression URL, as a browser would load it)"
  echo "$impression"
  call "impression" "$impression"
fi

click="$(route_url click_url)"
if [ -n "$click" ]; then
  echo "== click (the markup's click URL, as a browser would follow it)"
  echo "$click"
  call "click" "$click"
fi
