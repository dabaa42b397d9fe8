#!/bin/bash
# Installs what is missing, builds, and runs the whole test suite headless.
#   bash scripts/test.sh [--sanitize] [ctest arguments]
# --sanitize builds into build-sanitize/ (or $BUILD_DIR) with AddressSanitizer
# and UndefinedBehaviorSanitizer and fails the run on any report they make,
# in a test or in a process a test started.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
sanitize=0
if [ "${1:-}" = "--sanitize" ]; then
    sanitize=1
    shift
fi

bash "$root/scripts/install-deps.sh"
if [ "$sanitize" = 1 ]; then
    build="${BUILD_DIR:-$root/build-sanitize}"
    launcher=()
    if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
    cmake -S "$root" -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDOVRECAN_SANITIZE=ON "${launcher[@]}" >/dev/null
else
    build="${BUILD_DIR:-$root/build}"
fi
BUILD_DIR="$build" bash "$root/scripts/build.sh"

# Every test runs in folders of its own: nothing touches the user's settings.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/runtime" && chmod 700 "$scratch/runtime"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DATA_HOME="$scratch/data"
export XDG_CONFIG_HOME="$scratch/config"
export TMPDIR="$scratch"
export QT_QPA_PLATFORM=offscreen
export QT_QUICK_BACKEND=software

if [ "$sanitize" = 1 ]; then
    # Reports go to files, so those of child processes are seen too. Qt keeps
    # allocations until exit on purpose: leak detection would only list those.
    reports="$scratch/sanitizer-reports"
    mkdir -p "$reports"
    export ASAN_OPTIONS="detect_leaks=0:log_path=$reports/asan"
    # Beside AddressSanitizer, UndefinedBehaviorSanitizer ignores log_path and
    # writes to the standard error: it aborts instead, which fails the test.
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi

status=0
(cd "$build" && ctest --output-on-failure -j"$(nproc)" "$@") || status=$?

if [ "$sanitize" = 1 ] && [ -n "$(ls -A "$reports")" ]; then
    echo "Sanitizer reports:" >&2
    for report in "$reports"/*; do
        echo "==== $(basename "$report")" >&2
        cat "$report" >&2
    done
    status=1
fi
exit "$status"
