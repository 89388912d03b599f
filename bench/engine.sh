#!/usr/bin/env bash
# Archive engine benchmark. Builds a mixed corpus of about 300 MB in a
# temporary folder and measures, in one run, `ulvexarc` against the tools a
# user would reach for instead, on every core of the machine:
#   create --level fastest  vs  tar | pigz -1 -p CORES  and  tar | gzip -1
#   create --level max      vs  tar | pigz -9 -p CORES
#   test, extract           vs  pigz -dc, pigz -dc | tar x
#   peak memory of create and extract with one 2 GB file in the tree
#   100,000 files of 1 KB: create --level fastest vs tar | pigz -1; an incremental run with
#   nothing changed vs find DIR -newer X
# Test and extract, ours and theirs, are the best of three runs. Every figure
# is one line: the two speeds, their ratio and the target. Then
# the same figures with `--threads 1`, so the gain of the pipeline shows.
#   bench/engine.sh            (uses build/bin/ulvexarc, building it if missing)
#   ULVEXARC=/path/to/ulvexarc bench/engine.sh
#   ULVEX_BENCH_BIG=0 bench/engine.sh   (leaves out the 2 GB file)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ULVEXARC="${ULVEXARC:-$ROOT/build/bin/ulvexarc}"
if [ ! -x "$ULVEXARC" ]; then
  cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$ROOT/build" --target ulvexarc >/dev/null
fi
for tool in tar gzip pigz python3 /usr/bin/time find; do
  command -v "$tool" >/dev/null || { echo "engine.sh: $tool is missing" >&2; exit 1; }
done

CORES=$(nproc)
WORK="$(mktemp -d "${TMPDIR:-/tmp}/ulvexbench.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
export ULVEXBACKUP_DATA_DIR="$WORK/data"
export ULVEXBACKUP_SHUTDOWN_COMMAND=true
mkdir -p "$ULVEXBACKUP_DATA_DIR"
CORPUS="$WORK/corpus"
# text, binaries, many small files, one incompressible file (MB)
python3 "$ROOT/bench/engine/make_corpus.py" "$CORPUS" 110 90 50 50
INPUT_BYTES=$(du -sb --apparent-size "$CORPUS" | cut -f1)
FILES=$(find "$CORPUS" -type f | wc -l)
find "$CORPUS" -type f -exec cat {} + >/dev/null   # warm the cache for every contender
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }

# measure NAME COMMAND...: runs COMMAND under /usr/bin/time, keeps seconds
# and peak memory in $WORK/NAME.time.
measure() {
  local name="$1"; shift
  sync
  /usr/bin/time -v -o "$WORK/$name.time" "$@" >/dev/null
}
seconds() { awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print (s > 0 ? s : 0.01) }' "$WORK/$1.time"; }
# best_of NAME RESET COMMAND...: runs RESET, then COMMAND, three times and
# keeps the fastest run's figures in $WORK/NAME.time. Used for the runs of a
# second or less (test and extract, ours and theirs alike), which a
# neighbour's load on a shared machine can double.
best_of() {
  local name="$1" reset="$2" best="" i
  shift 2
  for i in 1 2 3; do
    sh -c "$reset"
    measure "$name.try" "$@"
    if [ -z "$best" ] || awk "BEGIN { exit !($(seconds "$name.try") < $best) }"; then
      best=$(seconds "$name.try")
      mv "$WORK/$name.try.time" "$WORK/$name.time"
    fi
  done
  rm -f "$WORK/$name.try.time"
}
peak_mb() { awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$WORK/$1.time"; }
mbs() { calc "$2 / 1048576 / $(seconds "$1")"; }
# Processor seconds (user and system): steadier than the wall clock on a
# machine others are using at the same time.
cpu_seconds() { awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.2f", s }' "$WORK/$1.time"; }

# figure TEXT OURS THEIRS BYTES TARGET: one line with both speeds, the ratio
# of ours to theirs and the target ratio.
figure() {
  local ours theirs ratio verdict
  ours=$(mbs "$2" "$4"); theirs=$(mbs "$3" "$4")
  ratio=$(calc "$ours / $theirs")
  verdict=$(awk "BEGIN { print ($ratio >= $5) ? \"ok\" : \"BELOW\" }")
  printf '%-58s %8.1f vs %8.1f MB/s  %5.2fx  (target %.1fx) %-5s  cpu %s vs %s s\n' "$1" "$ours" "$theirs" \
    "$ratio" "$5" "$verdict" "$(cpu_seconds "$2")" "$(cpu_seconds "$3")"
}
# size_figure TEXT OURS_FILE THEIRS_FILE MAX: compressed size of ours over theirs.
size_figure() {
  local ratio verdict
  ratio=$(calc "$(stat -c %s "$2") / $(stat -c %s "$3")")
  verdict=$(awk "BEGIN { print ($ratio <= $4) ? \"ok\" : \"ABOVE\" }")
  printf '%-58s %8.3f of the other size          (at most %.2f) %s\n' "$1" "$ratio" "$4" "$verdict"
}
# time_figure TEXT OURS THEIRS MAX: time of ours over theirs.
time_figure() {
  local ratio verdict
  ratio=$(calc "$(seconds "$2") / $(seconds "$3")")
  verdict=$(awk "BEGIN { print ($ratio <= $4) ? \"ok\" : \"SLOWER\" }")
  printf '%-58s %8.2f vs %8.2f s     %5.2fx  (at most %.1fx) %-5s  cpu %s vs %s s\n' "$1" "$(seconds "$2")" \
    "$(seconds "$3")" "$ratio" "$4" "$verdict" "$(cpu_seconds "$2")" "$(cpu_seconds "$3")"
}
memory_figure() {
  local verdict
  verdict=$(awk "BEGIN { print ($(peak_mb "$2") < 64) ? \"ok\" : \"ABOVE\" }")
  printf '%-58s %8s MB                      (under 64 MB) %s\n' "$1" "$(peak_mb "$2")" "$verdict"
}

# ---- The contenders that do not depend on the thread count ------------------
measure gzip1 sh -c "tar cf - -C '$CORPUS' . | gzip -1 > '$WORK/g.tar.gz'"
measure pigz1 sh -c "tar cf - -C '$CORPUS' . | pigz -1 -p $CORES > '$WORK/p1.tar.gz'"
measure pigz9 sh -c "tar cf - -C '$CORPUS' . | pigz -9 -p $CORES > '$WORK/p9.tar.gz'"
best_of pigzd true sh -c "pigz -dc '$WORK/p1.tar.gz' > /dev/null"
best_of pigzx "rm -rf '$WORK/xp' && mkdir -p '$WORK/xp'" sh -c "pigz -dc '$WORK/p1.tar.gz' | tar xf - -C '$WORK/xp'"
rm -rf "$WORK/xp"

SMALL="$WORK/small"
python3 - "$SMALL" <<'PY'
import os, random, sys
rng = random.Random(2)
words = b"backup archive volume chunk restore folder mask schedule report server".split()
for i in range(100000):
    sub = os.path.join(sys.argv[1], "%03d" % (i % 1000))
    if i < 1000:
        os.makedirs(sub, exist_ok=True)
    data = b" ".join(rng.choice(words) for _ in range(200))[:1024]
    with open(os.path.join(sub, "f%06d.txt" % i), "wb") as f:
        f.write(data)
PY
SMALL_BYTES=$(du -sb --apparent-size "$SMALL" | cut -f1)
find "$SMALL" -type f -exec cat {} + >/dev/null
measure small_pigz1 sh -c "tar cf - -C '$SMALL' . | pigz -1 -p $CORES > '$WORK/s.tar.gz'"
touch "$WORK/marker"
sleep 1
measure small_find find "$SMALL" -newer "$WORK/marker"

BIG="$WORK/big"
if [ "${ULVEX_BENCH_BIG:-1}" != 0 ]; then
  # One 2 GB file written out in full (no holes), of the corpus's own bytes.
  mkdir -p "$BIG"
  # (the loop ends when head has all it wants and the next write fails)
  ( while find "$CORPUS" -type f -exec cat {} +; do :; done ) 2>/dev/null | head -c 2147483648 > "$BIG/two-gigabytes.bin" || true
fi

# ---- ulvexarc with the given thread count -------------------------------------
run_ulvexarc() { # THREADS
  local t="$1" n="u$1"
  rm -f "$WORK"/u.* "$WORK"/um.*
  measure "$n-create1" "$ULVEXARC" create --threads "$t" --level fastest "$WORK/u.QBU" "$CORPUS/*.* /s"
  measure "$n-create9" "$ULVEXARC" create --threads "$t" --level max "$WORK/um.QBU" "$CORPUS/*.* /s"
  best_of "$n-test" true "$ULVEXARC" test --threads "$t" "$WORK/u.QBU"
  best_of "$n-extract" "rm -rf '$WORK/xu' && mkdir -p '$WORK/xu'" \
    "$ULVEXARC" extract --threads "$t" --dest "$WORK/xu" --full-path "$WORK/u.QBU"
  rm -rf "$WORK/xu"

  rm -rf "$ULVEXBACKUP_DATA_DIR"/* "$WORK"/s.QBU
  # At the level that matches pigz -1.
  measure "$n-small-create" "$ULVEXARC" create --threads "$t" --level fastest "$WORK/s.QBU" "$SMALL/*.* /s"
  # A first incremental run records every file; the next finds nothing to save.
  measure "$n-small-first" "$ULVEXARC" create --threads "$t" --incremental "$WORK/s1.QBU" "$SMALL/*.* /s"
  measure "$n-small-incremental" "$ULVEXARC" create --threads "$t" --incremental "$WORK/s2.QBU" "$SMALL/*.* /s"
  rm -f "$WORK"/s.QBU "$WORK"/s1.QBU "$WORK"/s2.QBU

  echo "== ulvexarc --threads $t, $(find "$CORPUS" -type f | wc -l) files, $(calc "$INPUT_BYTES / 1048576") MB =="
  figure "create --level fastest / tar | pigz -1 -p $CORES" "$n-create1" pigz1 "$INPUT_BYTES" 1.5
  figure "create --level fastest / tar | gzip -1" "$n-create1" gzip1 "$INPUT_BYTES" 3.0
  size_figure "create --level fastest size / pigz -1 size" "$WORK/u.QBU" "$WORK/p1.tar.gz" 1.05
  figure "create --level max / tar | pigz -9 -p $CORES" "$n-create9" pigz9 "$INPUT_BYTES" 1.5
  figure "test / pigz -dc" "$n-test" pigzd "$INPUT_BYTES" 2.0
  figure "extract / pigz -dc | tar x" "$n-extract" pigzx "$INPUT_BYTES" 2.0
  memory_figure "peak memory, create --level fastest" "$n-create1"
  memory_figure "peak memory, extract" "$n-extract"
  figure "100,000 x 1 KB: create / tar | pigz -1 -p $CORES" "$n-small-create" small_pigz1 "$SMALL_BYTES" 1.0
  time_figure "100,000 x 1 KB: incremental, nothing changed / find -newer" "$n-small-incremental" small_find 2.0

  if [ -d "$BIG" ]; then
    measure "$n-big-create" "$ULVEXARC" create --threads "$t" --level fastest "$WORK/b.QBU" "$BIG/*.*"
    mkdir -p "$WORK/xb"
    measure "$n-big-extract" "$ULVEXARC" extract --threads "$t" --dest "$WORK/xb" "$WORK/b.QBU"
    rm -rf "$WORK/xb" "$WORK/b.QBU"
    memory_figure "peak memory, create of one 2 GB file" "$n-big-create"
    memory_figure "peak memory, extract of one 2 GB file" "$n-big-extract"
  fi
  echo
}

echo "machine: $CORES cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo "compressed sizes: pigz -1 $(stat -c %s "$WORK/p1.tar.gz"), gzip -1 $(stat -c %s "$WORK/g.tar.gz"), pigz -9 $(stat -c %s "$WORK/p9.tar.gz") bytes"
echo
run_ulvexarc "$CORES"
run_ulvexarc 1
