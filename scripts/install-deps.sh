#!/usr/bin/env bash
# Installs everything the build, the app and the tests need on Debian 12 (root).
# Idempotent: packages already present are skipped, npm ci only runs when the lock changed.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache clang lld llvm libclang-rt-14-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver libnotify-dev
  libsodium-dev libbrotli-dev nlohmann-json3-dev libsqlite3-dev sqlite3 libgtest-dev
  libboost1.81-dev libcurl4-openssl-dev
  xvfb xauth imagemagick xdotool x11-utils libglib2.0-bin dbus dbus-x11 python3-dbusmock
  minisign chromium chromium-driver fonts-dejavu-core
  openbox x11-utils xdg-utils desktop-file-utils appstream lintian
  nodejs npm
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# node/npm may come from elsewhere on the machine; only ask apt when there is none.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "[install] apt: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

stamp=node_modules/.lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  echo "[install] npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
