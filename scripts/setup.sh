#!/bin/sh
# Installs the Debian 12 packages the build, the program and the tests need.
# Runs as root; does nothing when everything is already there.
set -eu

PACKAGES="build-essential cmake ninja-build ccache pkg-config git clang-format
qt6-base-dev qt6-base-dev-tools libgl-dev
libzip-dev zlib1g-dev libisal-dev libhunspell-dev hunspell-en-us libqpdf-dev qtkeychain-qt6-dev
libgtest-dev libgmock-dev libbenchmark-dev
fonts-liberation fonts-dejavu-core
dbus gnome-keyring libsecret-1-0 qpdf poppler-utils xvfb xauth xdotool imagemagick zip unzip
cups cups-client printer-driver-cups-pdf
libreoffice-writer-nogui"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    if [ "$(id -u)" -ne 0 ]; then
        SUDO=sudo
    else
        SUDO=
    fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi

# The formatting check runs before every commit of a checkout.
if git -C "$(dirname "$0")/.." rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$(dirname "$0")/.." config core.hooksPath scripts/hooks || true
fi
