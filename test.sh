#!/usr/bin/env bash
# Installs what is missing, builds the normal, the address-sanitizer and the
# thread-sanitizer build, and runs every test of each with ctest.
set -euo pipefail
ULVEX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$ULVEX_ROOT/scripts/setup.sh"

# Nothing a test starts may ever switch this machine off.
export ULVEXBACKUP_SHUTDOWN_COMMAND="${ULVEXBACKUP_SHUTDOWN_COMMAND:-true}"
export ULVEXBACKUP_SERVICE_BACKEND=supervisor

ulvex_install_packages
ulvex_build build RelWithDebInfo
# The sanitizer build covers the engine, the shared code, the service and the
# tools; the desktop program is tested in the normal build (Qt's libraries are
# not built with the sanitizers).
ulvex_build build-asan Debug -DULVEX_SANITIZE=ON -DULVEX_BUILD_BENCH=OFF -DULVEX_BUILD_DESKTOP=OFF
# Thread checking covers the parts that run threads: the engine's pipelines,
# the service with its status server, the directory monitor, the FTP client.
ulvex_tsan_build

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
echo "== Tests (RelWithDebInfo) =="
ctest --test-dir "$ULVEX_ROOT/build" --output-on-failure -j "$(nproc)" || status=1
echo "== Tests (AddressSanitizer, UndefinedBehaviorSanitizer) =="
ctest --test-dir "$ULVEX_ROOT/build-asan" --output-on-failure -j "$(nproc)" || status=1
echo "== Tests (ThreadSanitizer) =="
ulvex_tsan_test || status=1
exit $status
