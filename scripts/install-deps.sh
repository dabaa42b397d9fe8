#!/bin/bash
# Installs the Debian packages the build, the tests and the demo need,
# skipping what is already there, so a fresh Debian 12 machine needs nothing else.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qtbase5-dev libqt5sql5-sqlite
    qtdeclarative5-dev qml-module-qtquick2 libqt5quickwidgets5
    qml-module-qtquick-controls2 qml-module-qtquick-templates2 qml-module-qt-labs-calendar
    libqt5webkit5-dev
    libqca-qt5-2-dev libqca-qt5-2-plugins
    libboost-system-dev libboost-thread-dev libboost-date-time-dev libboost-chrono-dev
    qttools5-dev-tools qttools5-dev
    xvfb x11-apps imagemagick xauth xdotool
)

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
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
