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

# The demo's web pages are on port 8080 of the stand-in's address unless
# another program holds that port: then on a free one, which the program is
# told and which is noted for a later run (and a second client) to find.
web_port_file="$build/standin-web-port"
web_port=8080

# Starts the stand-in with its web pages on port $1 (0: any free one); sets
# web_port. Exit code 3 from the stand-in means an address or port is taken.
start_standin() {
    local log
    log="$(mktemp)"
    "$build/bin/standin" --demo --http-port "$1" >"$log" 2>&1 &
    standin_pid=$!
    for _ in $(seq 1 100); do
        if grep -q "standin ready" "$log"; then
            web_port="$(sed -n 's/^standin ready .* http=\([0-9]*\).*/\1/p' "$log")"
            sed -n '2,$p' "$log"
            rm -f "$log"
            return 0
        fi
        if ! kill -0 "$standin_pid" 2>/dev/null; then
            local code=0
            wait "$standin_pid" || code=$?
            standin_pid=""
            cat "$log" >&2
            rm -f "$log"
            return "$code"
        fi
        sleep 0.1
    done
    echo "run.sh: the stand-in did not get ready" >&2
    return 1
}

# Reuse a stand-in that already runs on the demo address.
if (exec 3<>/dev/tcp/127.0.0.2/2004) 2>/dev/null; then
    if [ -s "$web_port_file" ]; then
        web_port="$(cat "$web_port_file")"
    fi
else
    code=0
    start_standin 8080 || code=$?
    if [ "$code" -eq 3 ] && ! (exec 3<>/dev/tcp/127.0.0.2/2004) 2>/dev/null; then
        echo "run.sh: port 8080 on 127.0.0.2 is taken; the stand-in's web pages take a free port instead" >&2
        code=0
        start_standin 0 || code=$?
    fi
    if [ "$code" -ne 0 ]; then
        echo "run.sh: the stand-in cannot start on 127.0.0.2 (TCP and UDP port 2004, a web port);" \
            "end what holds them, or stop a stand-in left running" >&2
        exit 1
    fi
    echo "$web_port" >"$web_port_file"
fi
if [ "$web_port" != 8080 ]; then
    echo "The stand-in's web pages are on 127.0.0.2:$web_port."
    export DOVRECAN_TEST_HOOK_WEB_HOST="127.0.0.2:$web_port"
fi

"$build/bin/dovrecan" "$@"
