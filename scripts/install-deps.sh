#!/bin/bash
# Installs the Debian packages the build, the tests and the demo need,
# skipping what is already there, so a fresh Debian 12 machine needs nothing else.
#   bash scripts/install-deps.sh             the project's packages
#   bash scripts/install-deps.sh NAME...     these packages instead (another script's tools)
#   bash scripts/install-deps.sh --closure   prints, one a line, every package that installing
#                                            the project's packages brings onto a bare machine
# Recommendations are never installed: a package the program, the plug-in, the
# tests or the benchmarks load at run time is named here, or is a dependency
# of one named (scripts/check-runtime-packages.sh checks that).
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qtbase5-dev libqt5sql5-sqlite
    qtdeclarative5-dev qml-module-qtquick2 libqt5quickwidgets5
    qml-module-qtquick-controls2 qml-module-qtquick-templates2 qml-module-qtquick-window2
    qml-module-qt-labs-calendar
    libqt5webkit5-dev
    libqca-qt5-2-dev libqca-qt5-2-plugins
    libboost-system-dev libboost-thread-dev libboost-date-time-dev libboost-chrono-dev
    qttools5-dev-tools qttools5-dev
    xvfb x11-apps imagemagick xauth xdotool
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

if [ "${1:-}" = "--closure" ]; then
    # What apt would install against an empty package database: it picks
    # among alternatives and virtual packages as it does on a bare machine.
    simulate() {
        apt-get -s -o Dir::State::status=/dev/null install --no-install-recommends "${packages[@]}"
    }
    if ! plan="$(simulate 2>&1)"; then
        $SUDO apt-get update -qq
        plan="$(simulate)"
    fi
    awk '$1 == "Inst" { print $2 }' <<<"$plan" | sort -u
    exit 0
fi
if [ $# -gt 0 ]; then
    packages=("$@")
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
