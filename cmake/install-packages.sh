#!/bin/sh
# Installs the Debian packages named that are missing, so that `make run` and `make test` set up
# a fresh machine themselves: as root directly, else through sudo where it needs no password
# prompt it cannot answer; otherwise it names the command to run and fails. Where there is no
# dpkg (another distribution) it does nothing, and the build's own checks name what is missing.
set -eu
command -v dpkg >/dev/null 2>&1 || exit 0
missing=
for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing="$missing $package"
done
[ -z "$missing" ] && exit 0
echo "make: installing the missing packages:$missing" >&2
if [ "$(id -u)" = 0 ]; then
    as_root=
elif command -v sudo >/dev/null 2>&1; then
    as_root=sudo
else
    echo "make: run as root: apt-get install$missing" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# shellcheck disable=SC2086
$as_root apt-get install -y $missing </dev/null >&2 ||
    { $as_root apt-get update </dev/null >&2 && $as_root apt-get install -y $missing </dev/null >&2; } ||
    { echo "make: could not install:$missing (run as root: apt-get install$missing)" >&2; exit 1; }
