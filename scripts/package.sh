#!/usr/bin/env bash
# Builds the Debian package of the app: out/velnix_<version>_<arch>.deb with the executable,
# the desktop entry (handler of velnix: links), hicolor icons and AppStream metainfo. Its
# Depends come from the shared libraries the executable really links (dpkg-shlibdeps).
#   bash scripts/package.sh            builds in build/ (VELNIX_BUILD_DIR to change)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
build=${VELNIX_BUILD_DIR:-build}
app_id=net.fennimoxa.velnix

if [ "${VELNIX_PACKAGE_NO_BUILD:-0}" != 1 ]; then scripts/build-cpp.sh "$build"; fi
binary="$build/host/velnix"
[ -x "$binary" ] || { echo "package: $binary is missing" >&2; exit 1; }

# The release version is the one the executable reports.
version=$(sed -n 's/.*kVersion = "\([^"]*\)".*/\1/p' host/src/core/identity.h | tail -n 1)
arch=$(dpkg --print-architecture)
out="$ROOT/out"
stage="$out/stage/velnix_${version}_$arch"
rm -rf "$stage"
mkdir -p "$stage/DEBIAN" "$stage/usr/bin" "$stage/usr/share/applications" "$stage/usr/share/metainfo" \
  "$stage/usr/share/doc/velnix"

install -m 0755 "$binary" "$stage/usr/bin/velnix"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage/usr/bin/velnix"
install -m 0644 "host/packaging/$app_id.desktop" "$stage/usr/share/applications/$app_id.desktop"
sed "s/@VERSION@/$version/" "host/packaging/$app_id.metainfo.xml" >"$stage/usr/share/metainfo/$app_id.metainfo.xml"
chmod 0644 "$stage/usr/share/metainfo/$app_id.metainfo.xml"
install -m 0644 host/packaging/copyright "$stage/usr/share/doc/velnix/copyright"
mkdir -p "$stage/usr/share/man/man1"
gzip -9n <host/packaging/velnix.1 >"$stage/usr/share/man/man1/velnix.1.gz"
chmod 0644 "$stage/usr/share/man/man1/velnix.1.gz"
printf 'velnix (%s) stable; urgency=medium\n\n  * Release %s.\n\n -- Fennimoxa <velnix@fennimoxa.net>  %s\n' \
  "$version" "$version" "$(date -R -d 2026-12-16)" | gzip -9n >"$stage/usr/share/doc/velnix/changelog.gz"
chmod 0644 "$stage/usr/share/doc/velnix/changelog.gz"

# hicolor: the drawn sizes as they are, the others scaled from the largest.
for size in 16 24 32 48 64 128 256; do
  dir="$stage/usr/share/icons/hicolor/${size}x$size/apps"
  mkdir -p "$dir"
  case $size in
    32) cp host/icons/32x32.png "$dir/$app_id.png" ;;
    128) cp host/icons/128x128.png "$dir/$app_id.png" ;;
    256) cp host/icons/128x128@2x.png "$dir/$app_id.png" ;;
    *) convert host/icons/128x128@2x.png -resize "${size}x$size" -strip "$dir/$app_id.png" ;;
  esac
  chmod 0644 "$dir/$app_id.png"
done

# dpkg-shlibdeps reads a debian/control of the source; one naming the package is enough.
shlib_dir=$(mktemp -d)
trap 'rm -rf "$shlib_dir"' EXIT
mkdir "$shlib_dir/debian"
printf 'Source: velnix\n\nPackage: velnix\nArchitecture: any\n' >"$shlib_dir/debian/control"
depends=$(cd "$shlib_dir" && dpkg-shlibdeps -O -e"$stage/usr/bin/velnix" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
  host/packaging/control.in >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -type d -exec chmod 0755 {} +

deb="$out/velnix_${version}_$arch.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "package: $deb"
echo "package: Depends: $depends"
