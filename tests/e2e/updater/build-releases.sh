#!/usr/bin/env bash
# Builds the two executables of the updater's end-to-end test in PREFIX/old and PREFIX/new:
# the release version and a "newer" one (NEW_VERSION), both trusting a minisign key made
# for the test (PREFIX/keys, made once) and asking a release server on 127.0.0.1:PORT.
# Prints the port. Usage: build-releases.sh PREFIX NEW_VERSION [UI_DIST]
set -euo pipefail
cd "$(dirname "$0")/../../.."
prefix=$1 new_version=$2 ui_dist=${3:-$PWD/dist}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
mkdir -p "$prefix/keys"
if [ ! -f "$prefix/keys/test.key" ]; then
  minisign -G -W -p "$prefix/keys/test.pub" -s "$prefix/keys/test.key" >/dev/null
fi
pubkey=$(base64 -w0 "$prefix/keys/test.pub")

# The endpoint is baked in: keep the last port while it is free, else take a free one.
port=$(cat "$prefix/port" 2>/dev/null || echo 47381)
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
fi
echo "$port" >"$prefix/port"

for kind in old new; do
  version=""
  if [ "$kind" = new ]; then version=$new_version; fi
  cmake -S . -B "$prefix/$kind" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DVELNIX_UI_DIST="$ui_dist" \
    -DVELNIX_UPDATE_ENDPOINT="http://127.0.0.1:$port/velnix/latest.json" \
    -DVELNIX_UPDATE_PUBKEY="$pubkey" -DVELNIX_VERSION="$version" >/dev/null
  cmake --build "$prefix/$kind" --target velnix >&2
done
echo "$port"
