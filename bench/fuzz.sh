#!/usr/bin/env bash
# Runs every libFuzzer target of tests/fuzz for SECONDS each (default 60),
# JOBS targets at a time (default 1), and prints per target the executions,
# executions per second, coverage (cov/ft of libFuzzer's final line), peak
# memory and whether it found a fault. Limits per input: 1 s, 256 MB.
#   bench/fuzz.sh [SECONDS] [JOBS]
#   FUZZ_TARGETS="archive_reader table" bench/fuzz.sh 600    (only these)
# The fuzz build (build-fuzz/, clang with -DULVEX_FUZZ=ON) is made or brought
# up to date first. The seeds come from the programs' own writers
# (ulvex_fuzz_seeds) and from tests/fuzz/corpus/<target>/ (inputs that once
# showed a fault); what libFuzzer adds is kept in build-fuzz/fuzz/corpus/.
# Inputs that show a fault land in build-fuzz/fuzz/artifacts/<target>/.
# Exit status 1 when any target found a fault.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SECONDS_EACH="${1:-60}"
JOBS="${2:-1}"
BUILD="$ROOT/build-fuzz"
ALL_TARGETS=(archive_reader archive_info table ini service_config language ftp_listing
             status_record ftp_file_list catalogue rtf)
read -r -a TARGETS <<< "${FUZZ_TARGETS:-${ALL_TARGETS[*]}}"

case "$SECONDS_EACH$JOBS" in
  *[!0-9]*) echo "usage: bench/fuzz.sh [SECONDS] [JOBS]" >&2; exit 2 ;;
esac
for tool in clang clang++ cmake ninja; do
  command -v "$tool" >/dev/null || { echo "fuzz.sh: $tool is missing" >&2; exit 1; }
done

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DULVEX_FUZZ=ON "${launcher[@]}" >/dev/null || exit 1
fi
cmake --build "$BUILD" -j"${BUILD_JOBS:-2}" --target fuzz_targets >/dev/null || {
  echo "fuzz.sh: the fuzz build failed (cmake --build $BUILD --target fuzz_targets)" >&2; exit 1; }

OUT="$BUILD/fuzz"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/ulvexfuzzrun.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
rm -rf "$OUT/seeds"
"$BUILD/bin/ulvex_fuzz_seeds" "$OUT/seeds" "$ROOT" || { echo "fuzz.sh: the seed writer failed" >&2; exit 1; }

# Nothing a target runs may power off the machine or touch the user's data.
export ULVEXBACKUP_SHUTDOWN_COMMAND=true
export ULVEXBACKUP_SERVICE_BACKEND=supervisor
export ULVEXBACKUP_DATA_DIR="$WORK/data"
# A small quarantine keeps AddressSanitizer's own memory well below the
# 256 MB limit, which is meant for the parsers' allocations.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=32}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
mkdir -p "$ULVEXBACKUP_DATA_DIR"

run_target() { # NAME
  local name="$1"
  local corpus="$OUT/corpus/$name" artifacts="$OUT/artifacts/$name/"
  local dirs=("$corpus" "$OUT/seeds/$name")
  mkdir -p "$corpus" "$artifacts"
  [ -d "$ROOT/tests/fuzz/corpus/$name" ] && dirs+=("$ROOT/tests/fuzz/corpus/$name")
  local started; started=$(date +%s)
  ( cd "$WORK" && TMPDIR="$WORK" "$BUILD/bin/fuzz_$name" -max_total_time="$SECONDS_EACH" \
      -rss_limit_mb=256 -malloc_limit_mb=256 -timeout=1 -print_final_stats=1 \
      -artifact_prefix="$artifacts" "${dirs[@]}" ) > "$WORK/$name.log" 2>&1
  echo "$?" > "$WORK/$name.rc"
  echo $(( $(date +%s) - started )) > "$WORK/$name.time"
}

for name in "${TARGETS[@]}"; do
  if [ ! -x "$BUILD/bin/fuzz_$name" ]; then
    echo "fuzz.sh: no target $name" >&2; exit 2
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n; done
  echo "running $name for ${SECONDS_EACH} s ..." >&2
  run_target "$name" &
done
wait

stat_of() { grep -a "^stat::$2:" "$WORK/$1.log" | tail -1 | awk '{ print $2 }'; }
field_of() { grep -aEo "$2: [0-9]+[a-zA-Z]*" "$WORK/$1.log" | tail -1 | awk '{ print $2 }'; }

printf '%-16s %6s %11s %9s %7s %7s %7s %8s  %s\n' target seconds executions "exec/s" cov ft corpus "peak MB" result
faults=0
for name in "${TARGETS[@]}"; do
  rc=$(cat "$WORK/$name.rc")
  if [ "$rc" = 0 ]; then
    result="ok, no crash"
  else
    faults=$((faults + 1))
    kind=$(grep -aEo 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)[^(]*' "$WORK/$name.log" | head -1)
    artifact=$(grep -aEo 'Test unit written to [^ ]+' "$WORK/$name.log" | tail -1 | cut -d' ' -f5)
    [ -z "$kind" ] && kind=$(grep -aEo 'runtime error: .*' "$WORK/$name.log" | head -1)
    result="FAULT (${kind:-exit $rc}) ${artifact}"
    cp "$WORK/$name.log" "$OUT/artifacts/$name/last-run.log"
  fi
  printf '%-16s %6s %11s %9s %7s %7s %7s %8s  %s\n' "$name" "$(cat "$WORK/$name.time")" \
    "$(stat_of "$name" number_of_executed_units)" "$(stat_of "$name" average_exec_per_sec)" \
    "$(field_of "$name" cov)" "$(field_of "$name" ft)" "$(field_of "$name" corp | sed 's/[^0-9].*//')" \
    "$(stat_of "$name" peak_rss_mb)" "$result"
done
echo "faults: $faults"
[ "$faults" = 0 ]
