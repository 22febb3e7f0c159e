#!/usr/bin/env bash
# Sets up everything on this machine and runs the bidder on https://127.0.0.1:8080 (QV_LISTEN_PORT to change it)
# against its own local MariaDB, Redis and MongoDB-compatible server (schema and demo data loaded), with a
# self-signed certificate. Settings already in the environment win over the local defaults.
#
# Each run has a store folder of its own, .services/run-<pid of this script>, so two runs in one checkout (on two
# ports) never share or stop each other's stores. SIGTERM, SIGINT (Ctrl-C) and SIGHUP are passed on to the bidder:
# the first two stop it in order, SIGHUP reopens its log file. Once the bidder has ended, the stores of this run
# are stopped and their data removed; the log stays in the run's folder.
#
# QV_RUN_BINARY names an already built bidder to run instead of installing and building one (tests use it).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

binary="${QV_RUN_BINARY:-}"
if [ -z "$binary" ]; then
  "$here/scripts/install-deps.sh"
  "$here/scripts/build.sh" release tavelund-dsp
  binary="$here/build/release/src/server/tavelund-dsp"
fi

state="$here/.services/run-$$"
bidder=""
# shellcheck disable=SC2317 # run by the traps
stop_stores() {
  "$here/scripts/services.sh" stop "$state" >/dev/null 2>&1 || true
  rm -rf "$state/mysql" "$state/redis"
}
trap stop_stores EXIT
# Until the bidder runs, a signal ends the script (and the EXIT trap stops what was started); from then on it goes
# to the bidder, and the script waits for the bidder to end.
# shellcheck disable=SC2317 # run by the traps
pass_on() {
  if [ -n "$bidder" ]; then
    kill "-$1" "$bidder" 2>/dev/null || true
  else
    exit 1
  fi
}
for signal in TERM INT HUP; do
  # shellcheck disable=SC2064 # the signal's name is fixed here
  trap "pass_on $signal" "$signal"
done

"$here/scripts/services.sh" start "$state"
# shellcheck disable=SC1091
source "$state/env"
# The demo exchange account and campaigns, so the bidder makes real bids.
MYSQL_PWD="$QV_MYSQL_PASSWORD" mariadb --no-defaults --socket="$QV_MYSQL_SOCKET" --user="$QV_MYSQL_USER" \
  "$QV_MYSQL_DATABASE" < "$here/db/demo.sql"
"$here/scripts/make-cert.sh" "$state/cert" >/dev/null

export QV_WORKSPACE="${QV_WORKSPACE:-$state/workspace}"
mkdir -p "$QV_WORKSPACE/log"
export QV_CERT_FILE="${QV_CERT_FILE:-$state/cert/cert.pem}"
export QV_KEY_FILE="${QV_KEY_FILE:-$state/cert/key.pem}"
export QV_PUBLIC_HOST="${QV_PUBLIC_HOST:-localhost}"
export QV_NOTICE_SECRET="${QV_NOTICE_SECRET:-local-notice-secret}"
echo "log file: $QV_WORKSPACE/log/dspdefault.log"

# In the background, so that this shell can pass signals on while it waits; wait returns early whenever a
# trapped signal arrives, so it is asked again until the bidder has ended.
"$binary" &
bidder=$!
status=0
while :; do
  wait "$bidder" && status=0 || status=$?
  kill -0 "$bidder" 2>/dev/null || break
done
exit "$status"
