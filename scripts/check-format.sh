#!/usr/bin/env bash
# Fails when any C++ file of the repository is not as clang-format, with the repository's
# .clang-format, would write it; names each such file and the lines it would change.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${#files[@]}" -eq 0 ]; then
    echo "check-format: no C++ files found" >&2
    exit 1
fi
clang-format --style=file --dry-run --Werror "${files[@]}"
echo "check-format: ${#files[@]} files formatted"
