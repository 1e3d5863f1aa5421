#!/usr/bin/env bash
# Installs the Debian packages the build needs (only the missing ones).
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config libboost-dev libssl-dev
          libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev python3 python3-pytest
          openssl stunnel4 microsocks tinyproxy mypy python3-pip python3-venv python3-setuptools python3-wheel
          nlohmann-json3-dev libedit-dev chromium chromium-driver python3-selenium
          fonts-noto-color-emoji fonts-wqy-microhei tmux)
# libssl-dev: TLS for the server connections (OpenSSL, through Boost.Asio).
# openssl, stunnel4 (a standard TLS terminator), microsocks (SOCKS5) and
# tinyproxy (HTTP CONNECT): real counterparts the socket tests start on
# 127.0.0.1.
# mypy: the Python package and its examples are checked with --strict;
# python3-pip, -venv, -setuptools, -wheel: `pip install .` (pyproject.toml,
# built offline with --no-build-isolation), which a test runs in a venv.
# nlohmann-json3-dev: the JSON messages between `tolvane web` and its page.
# libedit-dev: line editing, history and completion of `tolvane chat` on a
# terminal.  chromium, chromium-driver and python3-selenium: the web
# client's test in a real (headless) browser; the two font packages give its
# screenshots glyphs for Chinese text and emoji.  tmux: the terminal client's
# test, in a real pseudo-terminal whose screen tmux renders.
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
