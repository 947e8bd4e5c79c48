#!/bin/sh
# Installs every Debian 12 package the build, the program and the tests need.
set -eu
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  g++ cmake ninja-build ccache pkg-config lld \
  qt6-base-dev libqt6sql6-ibase qt6-serialport-dev qt6-webengine-dev libqt6svg6 \
  libfbclient2 firebird3.0-server-core firebird3.0-utils firebird-dev firebird3.0-server \
  libxml2-dev libssl-dev libcurl4-openssl-dev zlib1g-dev libzxing-dev \
  libjs-chart.js fonts-font-awesome fonts-liberation2 \
  libgtest-dev libgmock-dev libbenchmark-dev xmlsec1 libxmlsec1-dev libxml2-utils poppler-utils ghostscript zbar-tools \
  xvfb xauth ca-certificates openssl >/dev/null
