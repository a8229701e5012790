#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the program need.
# Idempotent: only missing packages are fetched.
set -euo pipefail

PKGS=(
  cmake ninja-build g++ pkg-config ccache
  qtbase5-dev qtmultimedia5-dev libqt5svg5-dev libqwt-qt5-dev
  libopencv-core-dev libopencv-imgproc-dev libfftw3-dev libiniparser-dev
  libtesseract-dev tesseract-ocr-eng libzip-dev zlib1g-dev libjpeg-dev nlohmann-json3-dev libxcb1-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk fonts-noto-core
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  libqt5multimedia5-plugins libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  xvfb xauth qttranslations5-l10n
  poppler-utils mupdf-tools libreoffice-writer-nogui
  clang libclang-rt-14-dev libomp-14-dev lld
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
