# The Debian package: built by scripts/package.sh, validated (desktop entry, AppStream
# metainfo, lintian without errors), installed on this machine, named by xdg-mime as the
# velnix: handler, its app started to the sign-in screen, then removed without leftovers.
set -euo pipefail
cd "$ROOT"
build=${VELNIX_BUILD_DIR:-build}
scripts/build-cpp.sh "$build"
VELNIX_BUILD_DIR=$build VELNIX_PACKAGE_NO_BUILD=1 bash scripts/package.sh
version=$(sed -n 's/.*kVersion = "\([^"]*\)".*/\1/p' host/src/core/identity.h | tail -n 1)
deb=$(ls out/velnix_"${version}"_*.deb)
app_id=net.fennimoxa.velnix

echo "[package] lintian"
lintian --fail-on error "$deb"

dpkg --purge velnix >/dev/null 2>&1 || true
echo "[package] install"
apt-get install -y -qq --no-install-recommends "./$deb" >/dev/null
removed=0
remove() {
  if [ "$removed" = 0 ]; then dpkg --purge velnix >/dev/null 2>&1 || true; fi
}
trap remove EXIT

desktop-file-validate "/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net --pedantic "/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
  appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml"
for size in 16 24 32 48 64 128 256; do
  test -f "/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png" || { echo "missing ${size}px icon" >&2; exit 1; }
done
grep -q '^Recommends: fonts-noto-color-emoji' <(dpkg -s velnix)
dpkg -s velnix | grep -q '^Depends: .*libwebkit2gtk-4.1-0'

# A user without settings of its own: the system's desktop database decides.
mime_home=$(mktemp -d)
handler=$(XDG_CONFIG_HOME="$mime_home/config" XDG_DATA_HOME="$mime_home/data" XDG_DATA_DIRS=/usr/local/share:/usr/share \
  xdg-mime query default x-scheme-handler/velnix)
rm -rf "$mime_home"
[ "$handler" = "$app_id.desktop" ] || { echo "xdg-mime names '$handler' for velnix: links" >&2; exit 1; }

timeout 120 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
  node tests/e2e/package/installed.e2e.mjs /usr/bin/velnix "$version"

echo "[package] remove"
dpkg --purge velnix >/dev/null
removed=1
if dpkg -s velnix >/dev/null 2>&1; then echo "velnix is still installed" >&2; exit 1; fi
for path in /usr/bin/velnix "/usr/share/applications/$app_id.desktop" "/usr/share/metainfo/$app_id.metainfo.xml" \
  "/usr/share/icons/hicolor/256x256/apps/$app_id.png" /usr/share/doc/velnix; do
  if [ -e "$path" ]; then echo "left behind: $path" >&2; exit 1; fi
done
echo "[package] ok: $deb"
