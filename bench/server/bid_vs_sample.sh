#!/usr/bin/env bash
# The bid endpoint against /samplerequest on the release server, in one run over HTTP/2 and HTTP/1.1: a
# realistic OpenRTB 2.5 banner request from the demo exchange, the demo data, all stores on loopback. Prints
# the bidder's figures and ratio lines, and (on standard error) the CPU per request of MariaDB, Redis and the
# MongoDB test server, to show which process saturates first.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
state="$here/.services/bench"
trap '"$here/scripts/services.sh" stop "$state" >/dev/null 2>&1 || true' EXIT
"$here/scripts/services.sh" start "$state" >/dev/null
# shellcheck disable=SC1091
source "$state/env"
MYSQL_PWD="$QV_MYSQL_PASSWORD" mariadb --no-defaults --socket="$QV_MYSQL_SOCKET" --user="$QV_MYSQL_USER" \
  "$QV_MYSQL_DATABASE" < "$here/db/demo.sql"
printf 'export QV_NOTICE_SECRET=bench-secret\n' >"$state/bench-env"
cat "$state/env" >>"$state/bench-env"

export BENCH_SERVER_ENV="$state/bench-env"
export BENCH_A_PATH=/samplerequest BENCH_A_BODY="$here/db/samples/banner_request_25.json"
export BENCH_B_PATH="/dsp_request?dsp=demo-exchange&secret_key=demo-secret"
export BENCH_B_BODY="$here/db/samples/banner_request_25.json"
# BENCH_OPENRTB=3.0: the bid endpoint answers the OpenRTB 3.0 sample (banner, native and video items) instead.
if [ "${BENCH_OPENRTB:-2.5}" = 3.0 ]; then
  export BENCH_B_BODY="$here/db/samples/request_30.json" BENCH_B_HEADER="x-openrtb-version: 3.0"
fi
export BENCH_REQUESTS="${BENCH_REQUESTS:-20000}"
export BENCH_WATCH="mariadb:$(cat "$state/mysql.pid") redis:$(cat "$state/redis.pid") mongo:$(cat "$state/mongo.pid")"
"$here/bench/server/compare_routes.sh"
