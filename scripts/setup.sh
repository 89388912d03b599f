#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only the missing
# ones), then configures and builds. Sourced by run.sh and test.sh.
#   ulvex_install_packages
#   ulvex_configure DIR BUILD_TYPE [extra cmake args...]
#   ulvex_build DIR BUILD_TYPE [extra cmake args...]   (configures, builds all)
#   ulvex_tsan_build; ulvex_tsan_test [ctest args...]   (thread checking, build-tsan)

ULVEX_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libdeflate-dev libsqlite3-dev libcurl4-openssl-dev libssl-dev libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-pyftpdlib python3-aiosmtpd python3-openssl
  hyperfine pigz time
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins
  xvfb xauth imagemagick ccache
  clang libclang-rt-14-dev  # the fuzz build of bench/fuzz.sh (libFuzzer)
)

ulvex_install_packages() {
  local missing=()
  local pkg
  for pkg in "${ULVEX_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

ulvex_configure() {
  local dir="$1" type="$2"
  shift 2
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$ULVEX_ROOT" -B "$ULVEX_ROOT/$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "$@"
}

ulvex_build() {
  ulvex_configure "$@"
  cmake --build "$ULVEX_ROOT/$1" -j "$(nproc)"
}

# Thread checking: the archive engine's pipelines, the service, the directory
# monitor, the status server and the FTP client built with ThreadSanitizer into
# build-tsan/, desktop program and benchmarks left out. The first report ends
# the program that made it, so any data race or lock-order problem fails its
# test.
ulvex_tsan_build() {
  ulvex_configure build-tsan RelWithDebInfo -DULVEX_TSAN=ON -DULVEX_BUILD_DESKTOP=OFF -DULVEX_BUILD_BENCH=OFF
  cmake --build "$ULVEX_ROOT/build-tsan" -j "$(nproc)" \
    --target engine_tests service_tests dirmon_tests ftp_tests UlvexBackupService ulvexstatus
}

ulvex_tsan_test() {
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    ctest --test-dir "$ULVEX_ROOT/build-tsan" -L '^(engine_tests|service_tests|dirmon_tests|ftp_tests)$' \
    --output-on-failure -j "$(nproc)" "$@"
}
