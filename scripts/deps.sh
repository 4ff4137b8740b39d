#!/usr/bin/env bash
# Installs every Debian package the builds and tests need. Idempotent: only
# what is missing is installed, and a machine that has everything is left
# alone in well under a second.
set -euo pipefail

packages=(
  # the three builds
  cmake make g++ pkg-config googletest ccache
  # the fuzz targets in CI: clang with libFuzzer and the sanitizers
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  # the control's type library: widl, and the IDL files it imports
  mingw-w64-tools libwine-dev
  # Windows test programs, with the Korean ANSI code page
  wine wine64 locales
  # a Korean font for the control's dialogs under Wine, and the virtual
  # display their tests run on (the installer, the tray and the dialogs)
  fonts-nanum xvfb xauth
  # test and benchmark peers and reference models
  libssl-dev openssl libcrypto++-dev libgmp-dev libbenchmark-dev
  python3 python3-cryptography python3-cryptography-vectors python3-pyasn1-modules
  # the test PKI's directory server (run privately by the tests) and its tools
  slapd ldap-utils
  # direct smart-card access: PC/SC headers, and pcscd with a virtual reader
  # (run privately by the tests, on a card emulator of their own)
  libpcsclite-dev pcscd vsmartcard-vpcd
  # PKCS#11 tokens: SoftHSM2 as the module under test, pkcs11-tool to check it
  softhsm2 opensc
  # the directory client's LDAP library (OpenLDAP) in the native build
  libldap-dev
  # time zones for the local-time tests and their generated expectations
  tzdata
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  # Packages with a daemon (slapd) must not start a system service: the tests
  # run their own instance on a loopback port. A policy-rc.d that refuses
  # every start is put in place for the install when the machine has none.
  policy=/usr/sbin/policy-rc.d
  own_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
    "${sudo_cmd[@]}" chmod 755 "$policy"
    own_policy=1
  fi
  status=0
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
  [ "$own_policy" -eq 0 ] || "${sudo_cmd[@]}" rm -f "$policy"
  [ "$status" -eq 0 ] || exit "$status"
fi

# Wine takes its ANSI code page from the locale; 949 needs ko_KR.
if ! locale -a 2>/dev/null | grep -qi '^ko_KR\.utf-\?8$'; then
  echo "deps: generating the ko_KR.UTF-8 locale"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" sed -i 's/^# *\(ko_KR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ko_KR.UTF-8 UTF-8' /etc/locale.gen || echo 'ko_KR.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
