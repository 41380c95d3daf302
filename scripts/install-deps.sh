#!/usr/bin/env bash
# Installs the Debian packages Quillock needs, and only those that are missing.
#   install-deps.sh          what building and running the program needs (Qt's private
#                            platform headers too: the password box's accessibility uses
#                            them; and Qt's own translations)
#   install-deps.sh --test   also what the test suite needs (X server, clipboard tool, the
#                            checkers of the desktop entry, metadata and Debian package,
#                            strace to record the order of a rewrite's syncs, clang-format,
#                            the accessibility bus and its Python client to read the window
#                            as a screen reader does, lintian and man to check the package)
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-private-dev qt6-qpa-plugins libgl-dev qt6-translations-l10n
  libboost1.81-dev libboost-json1.81-dev
  libsodium-dev
  fonts-wqy-zenhei
)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(xvfb xauth xdotool xclip libbenchmark-dev clang libclang-rt-14-dev
    desktop-file-utils appstream dpkg-dev file binutils libx11-dev strace clang-format
    at-spi2-core python3-pyatspi dbus-bin dbus-daemon
    lintian man-db)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
((${#missing[@]} == 0)) && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
((EUID == 0)) || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
