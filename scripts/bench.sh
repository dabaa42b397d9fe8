#!/bin/bash
# Builds the project and runs every benchmark in build/bin (or $BUILD_DIR/bin),
# or only those named: scripts/bench.sh bench_mtkconfig
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

bash "$root/scripts/install-deps.sh"
BUILD_DIR="$build" bash "$root/scripts/build.sh"

export QT_QPA_PLATFORM=offscreen
# A QQuickWidget aborts offscreen without the software scene graph.
export QT_QUICK_BACKEND=software
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/runtime" && chmod 700 "$scratch/runtime"
export XDG_RUNTIME_DIR="$scratch/runtime"

status=0
found=0
for bench in "$build"/bin/bench_*; do
    [ -f "$bench" ] && [ -x "$bench" ] || continue
    name="$(basename "$bench")"
    if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then
        continue
    fi
    found=1
    echo "=== $name"
    "$bench" || { echo "$name failed" >&2; status=1; }
    echo
done
if [ "$found" -eq 0 ]; then
    echo "no benchmarks to run in $build/bin" >&2
    exit 1
fi
exit "$status"
