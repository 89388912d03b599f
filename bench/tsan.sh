#!/usr/bin/env bash
# Thread checking on its own (./test.sh runs it too): builds build-tsan/ (see
# ulvex_tsan_build in scripts/setup.sh) and runs its tests. Prints how long
# the build and the tests took.
#   bench/tsan.sh                          build and run once
#   bench/tsan.sh --repeat until-fail:3    extra arguments go to ctest
set -euo pipefail
ULVEX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ULVEX_ROOT/scripts/setup.sh"

# Nothing a test starts may ever switch this machine off.
export ULVEXBACKUP_SHUTDOWN_COMMAND="${ULVEXBACKUP_SHUTDOWN_COMMAND:-true}"
export ULVEXBACKUP_SERVICE_BACKEND=supervisor

ulvex_install_packages
start=$SECONDS
ulvex_tsan_build
built=$SECONDS

echo "== Tests (ThreadSanitizer: service, status server, directory monitor, FTP client) =="
status=0
ulvex_tsan_test "$@" || status=1
echo "build: $((built - start)) s, tests: $((SECONDS - built)) s"
exit $status
