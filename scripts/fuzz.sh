#!/usr/bin/env bash
# Builds the fuzz flavour (clang, libFuzzer, ASan+UBSan) and runs one fuzz target with several workers.
# Usage: scripts/fuzz.sh [seconds] [workers]   (defaults 600 and 4). The corpus grows in build/fuzz/corpus;
# crashing inputs land in build/fuzz/artifacts.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-600}"
workers="${2:-4}"
"$here/scripts/build.sh" fuzz
out="$here/build/fuzz"
mkdir -p "$out/corpus" "$out/artifacts"
cd "$out"
"$out/fuzz/json/request_round_trip_fuzz" "$out/corpus" "$here/fuzz/json/seeds" \
  "$here/tests/openrtb/openrtb25/testdata" -max_total_time="$seconds" -workers="$workers" -jobs="$workers" \
  -max_len=8192 -artifact_prefix="$out/artifacts/" -print_final_stats=1
