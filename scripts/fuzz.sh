#!/usr/bin/env bash
# Builds the fuzz flavour (clang, libFuzzer, ASan+UBSan) and runs one fuzz target with several workers.
# Usage: scripts/fuzz.sh [seconds] [workers] [json|csv]   (defaults 600, 4 and json: the OpenRTB 2.5 request
# round trip; csv: the segment-file reader). The corpus grows in build/fuzz/corpus[-csv]; crashing inputs land in
# build/fuzz/artifacts.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-600}"
workers="${2:-4}"
target="${3:-json}"
"$here/scripts/build.sh" fuzz
out="$here/build/fuzz"
if [ "$target" = csv ]; then
  mkdir -p "$out/corpus-csv" "$out/artifacts"
  cd "$out"
  exec "$out/fuzz/csv/csv_reader_fuzz" "$out/corpus-csv" "$here/fuzz/csv/seeds" -max_total_time="$seconds" \
    -workers="$workers" -jobs="$workers" -max_len=4096 -artifact_prefix="$out/artifacts/" -print_final_stats=1
fi
mkdir -p "$out/corpus" "$out/artifacts"
cd "$out"
"$out/fuzz/json/request_round_trip_fuzz" "$out/corpus" "$here/fuzz/json/seeds" \
  "$here/tests/openrtb/openrtb25/testdata" -max_total_time="$seconds" -workers="$workers" -jobs="$workers" \
  -max_len=8192 -artifact_prefix="$out/artifacts/" -print_final_stats=1
