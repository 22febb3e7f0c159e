#!/usr/bin/env bash
# Sets up everything on this machine and runs the bidder on https://127.0.0.1:8080 against its own local
# MariaDB, Redis and MongoDB-compatible server (schema loaded), with a self-signed certificate.
# Settings already in the environment win over the local defaults. Stop with Ctrl-C; the stores stop with it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" release tavelund-dsp

state="$here/.services/run"
trap '"$here/scripts/services.sh" stop "$state" >/dev/null 2>&1 || true' EXIT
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
"$here/build/release/src/server/tavelund-dsp"
