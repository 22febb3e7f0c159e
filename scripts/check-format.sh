#!/usr/bin/env bash
# Checks that every C++ file of the tree is laid out as .clang-format says, except those .clang-format-ignore
# names. Prints the files that are not and exits 1; `scripts/check-format.sh --fix` rewrites them instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
fix=0
[ "${1:-}" = "--fix" ] && fix=1

ignored() {
  local file="$1" pattern
  while IFS= read -r pattern; do
    case "$pattern" in '' | '#'*) continue ;; esac
    # shellcheck disable=SC2053
    [[ "$file" == $pattern ]] && return 0
  done < .clang-format-ignore
  return 1
}

files=()
while IFS= read -r file; do
  ignored "$file" || files+=("$file")
done < <(git ls-files '*.h' '*.cc')

if [ "$fix" = 1 ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
# One run over every file: clang-format names each file that is off in its warnings.
log="$(mktemp)"
if ! clang-format --dry-run -Werror "${files[@]}" 2>"$log"; then
  grep -o '^[^:]*:[0-9]*:[0-9]*: error' "$log" | cut -d: -f1 | sort -u |
    sed 's/^/not formatted (scripts\/check-format.sh --fix): /' >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
echo "format: ${#files[@]} files checked"
