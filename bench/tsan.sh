#!/usr/bin/env bash
# Thread checking: builds the service, the directory monitor, the status
# server and the FTP client with ThreadSanitizer into build-tsan/ (desktop
# program and benchmarks left out; only the programs these tests need) and
# runs their tests. The first report ends the program that made it, so any
# data race or lock-order problem fails its test. Prints how long the build
# and the tests took.
#   bench/tsan.sh                          build and run once
#   bench/tsan.sh --repeat until-fail:3    extra arguments go to ctest
# Kept out of ./test.sh: on the project's two-core machine the build alone
# takes longer than the rest of the suite.
set -euo pipefail
ULVEX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ULVEX_ROOT/scripts/setup.sh"

# Nothing a test starts may ever switch this machine off.
export ULVEXBACKUP_SHUTDOWN_COMMAND="${ULVEXBACKUP_SHUTDOWN_COMMAND:-true}"
export ULVEXBACKUP_SERVICE_BACKEND=supervisor
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

ulvex_install_packages
start=$SECONDS
ulvex_configure build-tsan RelWithDebInfo -DULVEX_TSAN=ON -DULVEX_BUILD_DESKTOP=OFF -DULVEX_BUILD_BENCH=OFF
cmake --build "$ULVEX_ROOT/build-tsan" -j "$(nproc)" \
  --target service_tests dirmon_tests ftp_tests UlvexBackupService ulvexstatus
built=$SECONDS

echo "== Tests (ThreadSanitizer: service, status server, directory monitor, FTP client) =="
status=0
ctest --test-dir "$ULVEX_ROOT/build-tsan" -L '^(service_tests|dirmon_tests|ftp_tests)$' \
  --output-on-failure -j "$(nproc)" "$@" || status=1
echo "build: $((built - start)) s, tests: $((SECONDS - built)) s"
exit $status
