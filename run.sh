#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop program with the
# given arguments.
set -euo pipefail
ULVEX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$ULVEX_ROOT/scripts/setup.sh"

ulvex_install_packages >&2
ulvex_build build RelWithDebInfo >&2

exec "$ULVEX_ROOT/build/bin/ulvexbackup" "$@"
