#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the suite need.
# Safe to run again: when every package is present it does nothing (no apt-get, no sudo).
# Names must be real packages, not virtual ones: a virtual name never shows as installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config python3
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  qt6-translations-l10n
  libjpeg62-turbo-dev libturbojpeg0-dev libpng-dev zlib1g-dev libisal-dev
  libopenjp2-7-dev liblcms2-dev libarchive-dev libraw-dev
  libcurl4-openssl-dev
  libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-microhei
  imagemagick libtiff-tools libjpeg-turbo-progs libvips-tools giflib-tools
  feh time
  libclang-rt-14-dev
  libimage-exiftool-perl
  libwmf-dev
  libemf2svg-dev
  libopenjp2-tools
  pngcheck jpeginfo
  netpbm
  qpdf
  ghostscript
  xvfb x11-utils openbox
  libxcb1-dev
  libfontconfig-dev
  xdg-utils
  libraw-bin
  libgs-common
  libarchive-tools
  zip
  libsecret-1-dev
  liblunar-date-dev
  libsane-dev
  ffmpeg
  lld
  qt6-webengine-dev
  qt6-pdf-dev
  libqt6webenginecore6-bin
  qt6-multimedia-dev
  libavformat-dev libavcodec-dev libavutil-dev
  fuse3 fusefat exfat-fuse dosfstools exfatprogs
  openssh-server sshfs
)

# One query for all of them: a start with everything present stays quick.
installed=" $( (dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true) |
  awk '$2 == "install" && $3 == "ok" && $4 == "installed" { printf "%s ", $1 }')"
missing=()
for p in "${PACKAGES[@]}"; do
  case "$installed" in
    *" $p "*) ;;
    *) missing+=("$p") ;;
  esac
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
