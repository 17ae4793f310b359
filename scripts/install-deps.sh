#!/usr/bin/env bash
# Installs the packages needed to build and test the program when they are
# missing. Extra Debian package names may be given as arguments.
set -euo pipefail

need=()
have_header() { [ -e "$1" ]; }
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v make >/dev/null 2>&1 || need+=(make)
have_header /usr/include/boost/array.hpp || need+=(libboost-dev)
have_header /usr/include/gtest/gtest.h || need+=(libgtest-dev)
have_header /usr/include/CLI/CLI.hpp || need+=(libcli11-dev)
have_header /usr/include/eigen3/Eigen/Dense || need+=(libeigen3-dev)
# The scan renders its pictures as PNG through librsvg and cairo, found by pkg-config.
command -v pkg-config >/dev/null 2>&1 || need+=(pkg-config)
have_header /usr/include/librsvg-2.0/librsvg/rsvg.h || need+=(librsvg2-dev)
have_header /usr/include/cairo/cairo.h || need+=(libcairo2-dev)
# htslib reads VCF and BCF for originprob-import; its build finds it through pkg-config.
have_header /usr/include/htslib/vcf.h || need+=(libhts-dev)
for pkg in "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || need+=("$pkg")
done

if [ ${#need[@]} -gt 0 ]; then
  echo "Installing missing packages: ${need[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" </dev/null
fi
