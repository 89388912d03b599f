#!/bin/sh
# Applies .clang-format to every C++ file git tracks (or to the files given).
# Usage: scripts/format.sh [--check] [FILE...]
#   --check  changes nothing; lists the files whose layout differs and exits 1
set -eu
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = "--check" ]; then
    check=1
    shift
fi

command -v clang-format >/dev/null 2>&1 || {
    echo "format.sh: clang-format is not installed" >&2
    exit 2
}

if [ "$#" -gt 0 ]; then
    files="$*"
else
    files=$(git ls-files '*.cpp' '*.h')
fi

if [ "$check" -eq 1 ]; then
    status=0
    for file in $files; do
        if ! clang-format --style=file "$file" | cmp -s - "$file"; then
            echo "$file"
            status=1
        fi
    done
    exit "$status"
fi

for file in $files; do
    clang-format --style=file -i "$file"
done
