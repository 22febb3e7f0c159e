#!/usr/bin/env bash
# Builds the fuzz flavour (clang 16, libFuzzer, ASan+UBSan) and runs one fuzz target with several workers.
# Usage: scripts/fuzz.sh [seconds] [workers] [target]   (defaults 600, 4 and json). Targets: json (OpenRTB 2.5
# requests through the JSON reader and writer), php (the PHP-serialized parameters reader), csv (the segment-file
# reader), rule (the limitation-text compiler), gzip (the compressed-body reader, gzip or Base64). The corpus
# grows in build/fuzz/corpus-<target>; crashing inputs land in build/fuzz/artifacts.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-600}"
workers="${2:-4}"
target="${3:-json}"
case "$target" in
  json)
    program=fuzz/json/request_round_trip_fuzz
    seeds=("$here/fuzz/json/seeds" "$here/tests/openrtb/openrtb25/testdata")
    max_len=8192
    ;;
  php)
    program=fuzz/qvphp/php_unserialize_fuzz
    seeds=("$here/fuzz/qvphp/seeds")
    max_len=4096
    ;;
  csv)
    program=fuzz/csv/csv_reader_fuzz
    seeds=("$here/fuzz/csv/seeds")
    max_len=4096
    ;;
  rule)
    program=fuzz/qvrule/limitation_fuzz
    seeds=("$here/fuzz/qvrule/seeds")
    max_len=1024
    ;;
  gzip)
    program=fuzz/gzip_body/gzip_body_fuzz
    seeds=("$here/fuzz/gzip_body/seeds")
    max_len=8192
    ;;
  *)
    echo "usage: $0 [seconds] [workers] [json|php|csv|rule|gzip]" >&2
    exit 2
    ;;
esac
# With the compiler and libFuzzer runtime of the fuzz flavour, which the bidder's own build does not need.
"$here/scripts/install-deps.sh" clang-16 libclang-rt-16-dev
"$here/scripts/build.sh" fuzz "$(basename "$program")"
out="$here/build/fuzz"
mkdir -p "$out/corpus-$target" "$out/artifacts"
cd "$out"
"$out/$program" "$out/corpus-$target" "${seeds[@]}" -max_total_time="$seconds" -workers="$workers" \
  -jobs="$workers" -max_len="$max_len" -artifact_prefix="$out/artifacts/" -print_final_stats=1
