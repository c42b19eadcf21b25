#!/bin/sh
# Runs a program inside a private D-Bus session with an unlocked
# gnome-keyring, so keyring tests never reach the user's real keyring.
# Without dbus-run-session or gnome-keyring-daemon the program runs with
# CPI_NO_KEYRING=1 and skips what needs a keyring.
set -u
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
    CPI_NO_KEYRING=1 exec "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_DATA_HOME="$home/data" \
    dbus-run-session -- sh -c '
        printf "%s" test-only | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
        exec "$@"' sh "$@"
