#!/bin/bash
# Installs what is missing, builds, starts the stand-in service with its demo
# users (alice, bob and carol, password "demo") and then the program with the
# profile plug-in installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

bash "$root/scripts/install-deps.sh"
BUILD_DIR="$build" bash "$root/scripts/build.sh" dovrecan standin pelidor

# The program loads its plug-ins from the plug-ins folder of its data folder.
# Replaced by a rename, so a program still running keeps the file it loaded.
plugins="${XDG_DATA_HOME:-$HOME/.local/share}/dovrecan/plugins"
mkdir -p "$plugins"
cp "$build/lib/libpelidor.so" "$plugins/.libpelidor.so.new"
mv -f "$plugins/.libpelidor.so.new" "$plugins/libpelidor.so"

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$(mktemp -d)"
fi

standin_pid=""
cleanup() {
    if [ -n "$standin_pid" ]; then
        kill "$standin_pid" 2>/dev/null || true
        wait "$standin_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

# Reuse a stand-in that already runs on the demo address.
if ! (exec 3<>/dev/tcp/127.0.0.2/2004) 2>/dev/null; then
    log="$(mktemp)"
    "$build/bin/standin" --demo >"$log" 2>&1 &
    standin_pid=$!
    for _ in $(seq 1 100); do
        grep -q "standin ready" "$log" && break
        if ! kill -0 "$standin_pid" 2>/dev/null; then
            cat "$log" >&2
            exit 1
        fi
        sleep 0.1
    done
    sed -n '2,$p' "$log"
fi

"$build/bin/dovrecan" "$@"
