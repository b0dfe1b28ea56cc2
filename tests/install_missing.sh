#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages the tests need and the machine lacks.
set -euo pipefail

packages=(
    g++ cmake libgtest-dev     # the program and its tests
    pkgconf libedit-dev        # line editing
    python3                    # reading the CSV export back, saves side by side
    strace                     # ... and killed part way
    tmux                       # real-terminal tests
    g++-mingw-w64-x86-64-posix # the Windows program
    wine64                     # running it
    nsis wine32:i386           # its installer: made, and run (a 32-bit program)
    desktop-file-utils         # the Linux desktop entry validated
    xvfb xdotool               # ... in a console window
    clang libclang-rt-14-dev   # the fuzz target
    dpkg-dev file lintian      # the .deb: made, its Depends computed, linted
    man-db groff-base          # the manual pages rendered
    locales-all libc-l10n      # zh_CN.UTF-8 and the C library's Chinese texts: reasons in Chinese
)
missing=()
for package in "${packages[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
[ "${#missing[@]}" -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
    echo "not root: run  sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
# wine32 is a package of another architecture, known to apt once it is added.
for package in "${missing[@]}"; do
    case $package in
    *:i386) dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
    esac
done
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
