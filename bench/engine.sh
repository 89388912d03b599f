#!/usr/bin/env bash
# Archive engine benchmark: builds a corpus of about 300 MB in a temporary
# folder and times `ulvexarc create --level fastest` against `tar | gzip -1`
# (both on one core) and `tar | pigz -1 -p 2`, then `ulvexarc test` and
# `ulvexarc extract` against `gzip -d`. Prints MB/s, compression ratio and
# peak memory of each, and the ratios of ulvexarc to the others.
#   bench/engine.sh            (uses build/bin/ulvexarc, building it if missing)
#   ULVEXARC=/path/to/ulvexarc bench/engine.sh
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ULVEXARC="${ULVEXARC:-$ROOT/build/bin/ulvexarc}"
if [ ! -x "$ULVEXARC" ]; then
  cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$ROOT/build" --target ulvexarc >/dev/null
fi
for tool in tar gzip pigz python3 /usr/bin/time taskset; do
  command -v "$tool" >/dev/null || { echo "engine.sh: $tool is missing" >&2; exit 1; }
done

WORK="$(mktemp -d "${TMPDIR:-/tmp}/ulvexbench.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
CORPUS="$WORK/corpus"
# text, binaries, many small files, one incompressible file (MB)
python3 "$ROOT/bench/engine/make_corpus.py" "$CORPUS" 110 90 50 50
INPUT_BYTES=$(du -sb --apparent-size "$CORPUS" | cut -f1)
FILES=$(find "$CORPUS" -type f | wc -l)
cat "$CORPUS"/incompressible.bin >/dev/null
find "$CORPUS" -type f -exec cat {} + >/dev/null   # warm the cache for every contender
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
printf 'corpus: %d files, %.1f MB\n\n' "$FILES" "$(calc "$INPUT_BYTES / 1048576")"

# measure NAME OUTPUT_BYTES_FILE COMMAND...: runs COMMAND under /usr/bin/time
# and records seconds and peak memory in $WORK/NAME.time.
measure() {
  local name="$1"; shift
  sync
  /usr/bin/time -v -o "$WORK/$name.time" "$@" >/dev/null
}
seconds() { awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$WORK/$1.time"; }
peak_mb() { awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$WORK/$1.time"; }

report() { # NAME BYTES_PROCESSED OUTPUT_BYTES
  local s; s=$(seconds "$1")
  local mbs; mbs=$(calc "$2 / 1048576 / $s")
  if [ -n "${3:-}" ]; then
    printf '%-34s %8.2f s %9.1f MB/s  ratio %5.3f  peak %7s MB\n' "$1" "$s" "$mbs" "$(calc "$2 / $3")" "$(peak_mb "$1")"
  else
    printf '%-34s %8.2f s %9.1f MB/s                peak %7s MB\n' "$1" "$s" "$mbs" "$(peak_mb "$1")"
  fi
  echo "$mbs" > "$WORK/$1.mbs"
}
speed_ratio() { printf '  %-50s %5.2fx\n' "$1 / $2" "$(calc "$(cat "$WORK/$1.mbs") / $(cat "$WORK/$2.mbs")")"; }

echo "== create =="
measure "ulvexarc create (1 core)" taskset -c 0 "$ULVEXARC" create --level fastest "$WORK/a.QBU" "$CORPUS/*.* /s"
measure "tar | gzip -1 (1 core)" taskset -c 0 sh -c "tar cf - -C '$CORPUS' . | gzip -1 > '$WORK/a.tar.gz'"
measure "tar | pigz -1 -p 2" sh -c "tar cf - -C '$CORPUS' . | pigz -1 -p 2 > '$WORK/p.tar.gz'"
report "ulvexarc create (1 core)" "$INPUT_BYTES" "$(stat -c %s "$WORK/a.QBU")"
report "tar | gzip -1 (1 core)" "$INPUT_BYTES" "$(stat -c %s "$WORK/a.tar.gz")"
report "tar | pigz -1 -p 2" "$INPUT_BYTES" "$(stat -c %s "$WORK/p.tar.gz")"
speed_ratio "ulvexarc create (1 core)" "tar | gzip -1 (1 core)"
speed_ratio "ulvexarc create (1 core)" "tar | pigz -1 -p 2"

echo
echo "== test and extract =="
measure "ulvexarc test (1 core)" taskset -c 0 "$ULVEXARC" test "$WORK/a.QBU"
measure "gzip -dc to nothing (1 core)" taskset -c 0 sh -c "gzip -dc '$WORK/a.tar.gz' > /dev/null"
mkdir -p "$WORK/x1" "$WORK/x2"
measure "ulvexarc extract (1 core)" taskset -c 0 "$ULVEXARC" extract --dest "$WORK/x1" --full-path "$WORK/a.QBU"
rm -rf "$WORK/x1"
measure "gzip -d | tar x (1 core)" taskset -c 0 sh -c "gzip -dc '$WORK/a.tar.gz' | tar xf - -C '$WORK/x2'"
rm -rf "$WORK/x2"
report "ulvexarc test (1 core)" "$INPUT_BYTES"
report "gzip -dc to nothing (1 core)" "$INPUT_BYTES"
report "ulvexarc extract (1 core)" "$INPUT_BYTES"
report "gzip -d | tar x (1 core)" "$INPUT_BYTES"
speed_ratio "ulvexarc test (1 core)" "gzip -dc to nothing (1 core)"
speed_ratio "ulvexarc extract (1 core)" "gzip -d | tar x (1 core)"
