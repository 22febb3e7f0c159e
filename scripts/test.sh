#!/usr/bin/env bash
# Sets up everything on this machine and runs the whole test suite.
# Usage: scripts/test.sh [debug|asan|tsan]   (default debug; asan and tsan run the same tests under ASan+UBSan
# or TSan)
# The local MariaDB, Redis and MongoDB-compatible test server are started for the run and stopped after it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
flavour="${1:-debug}"

"$here/scripts/install-deps.sh"
# The layout check takes a second: a badly laid-out file fails the run before anything is built.
"$here/scripts/check-format.sh"
"$here/scripts/build.sh" "$flavour"

state="$here/.services/test-$flavour"
trap '"$here/scripts/services.sh" stop "$state" >/dev/null 2>&1 || true' EXIT
"$here/scripts/services.sh" start "$state"
# shellcheck disable=SC1091
source "$state/env"
"$here/scripts/make-cert.sh" "$state/cert" >/dev/null
export QV_TEST_CERT_DIR="$state/cert"

if [ "$flavour" = asan ]; then
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
if [ "$flavour" = tsan ]; then
  export TSAN_OPTIONS="suppressions=$here/scripts/tsan.supp"
fi
cd "$here/build/$flavour"
ctest --output-on-failure -j "${QV_TEST_JOBS:-$(nproc)}" --timeout 600
