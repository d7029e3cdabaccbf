#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need.
# Idempotent: only missing packages are installed.
set -euo pipefail

PKGS=(
  cmake ninja-build ccache pkg-config g++ clang-14 libfuzzer-14-dev libclang-rt-14-dev
  clang-format-14 git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins qt6-qpa-plugins
  libqt6svg6 libgl-dev
  xvfb xauth imagemagick ffmpeg
  xdotool
  gzip bzip2 zstd xz-utils lz4
  bash dash zsh tcsh procps openssl
  libpng-dev libjpeg-dev zlib1g-dev libfftw3-dev
  python3-numpy python3-scipy python3-pandas
  breeze-icon-theme fonts-dejavu-core
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Missing Debian packages: ${missing[*]}" >&2
      echo "Run this command as root (or install sudo) so that they can be installed." >&2
      exit 1
    fi
    SUDO="sudo"
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
