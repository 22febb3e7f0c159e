#!/usr/bin/env bash
# Configures and builds one flavour of the bidder: release (default), debug, asan (ASan+UBSan), tsan or fuzz
# (clang 16, libFuzzer targets, ASan+UBSan; scripts/fuzz.sh installs that compiler).
# Usage: scripts/build.sh [release|debug|asan|tsan|fuzz] [cmake targets...] (default: everything); the build
# folder is build/<flavour>.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
flavour="${1:-release}"
shift || true
case "$flavour" in
  release) args=(-DCMAKE_BUILD_TYPE=Release) ;;
  debug) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BENCH=OFF) ;;
  tsan) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TSAN=ON -DQV_BENCH=OFF) ;;
  # Clang 16: the first of Debian 12's that has what g++ 12's <source_location> asks of the compiler.
  fuzz) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON -DQV_SANITIZE=ON -DQV_BENCH=OFF
              -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16) ;;
  *) echo "unknown build flavour: $flavour" >&2; exit 2 ;;
esac
jobs="${QV_BUILD_JOBS:-$(nproc)}"
cmake -S "$here" -B "$here/build/$flavour" "${args[@]}" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$here/build/$flavour" -j "$jobs" "${targets[@]}"
