#!/usr/bin/env bash
# Installs every Debian 12 package that Tarvonel needs to build, run and test.
# Run as root (or with sudo available); packages already installed are skipped.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config git
  # the clang build and the fuzz targets (presets clang and fuzz)
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
  # libraries
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsqlite3-dev sqlite3 unixodbc unixodbc-dev odbc-postgresql tdsodbc
  qt6-base-dev libqt6printsupport6 qt6-qpa-plugins libgl-dev libxcb1-dev
  zlib1g-dev libxlsxwriter-dev libcurl4-openssl-dev libpugixml-dev libfmt-dev libzint-dev libcups2-dev libicu-dev
  # report painting and text: cairo (PDF, PNG), HarfBuzz shaping, fonts by fontconfig
  libcairo2-dev libharfbuzz-dev libfreetype-dev libfontconfig-dev
  # report images: PNG and JPEG linked; SVG through librsvg, loaded when a template uses one
  libpng-dev libjpeg62-turbo-dev librsvg2-2
  # the report font, and the fallback font for Chinese, Japanese and Korean names
  fonts-dejavu-core fontconfig fonts-wqy-microhei
  # test tools: database server, PDF and workbook readers, printing
  postgresql python3 python3-openpyxl python3-xlrd poppler-utils
  # locale sources, for tests that compile a Portuguese locale with localedef
  locales
  # barcode readers: zbar, and zxing-cpp for the DataMatrix and PDF417 zbar cannot read
  zbar-tools python3-zxing-cpp
  # label stock of a peer label tool, read as data when installed (tarvonel recommends it)
  glabels-data
  cups cups-client cups-bsd printer-driver-cups-pdf
  # packaging: Debian packages, manual pages
  dpkg-dev man-db groff-base
  # screenshots of the windows: a virtual display, window lookup and keys
  xvfb x11-utils xdotool
  # the desktop as users have it: a window manager, closing windows through it,
  # screenshots, the menu entry's check, and Qt's own dialogs in Portuguese
  openbox wmctrl imagemagick x11-xserver-utils desktop-file-utils qt6-translations-l10n
  # the whole host timed as a process (bench/host_start.sh)
  hyperfine
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
