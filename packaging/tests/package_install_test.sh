#!/usr/bin/env bash
# The Debian package of this build: made with cpack, its contents checked
# (every installed program has a manual page, the desktop entries and the
# AppStream metadata validate), installed with dpkg into a scratch root (the
# maintainer scripts run outside it, with DPKG_ROOT naming it), its classes
# registered in that root's registry; then removed and purged, leaving
# nothing of it behind.
#
#   package_install_test.sh BUILD_DIRECTORY SCRATCH_DIRECTORY
set -euo pipefail
build=$1
scratch=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch/out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack could not make the package"; }
deb=$(ls "$scratch"/out/*.deb)
echo "package: $deb"

# Contents: the paths the package holds (links as their names).
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/contents"
has() { grep -qx "$1" "$scratch/contents" || fail "the package lacks $1"; }
for path in /usr/bin/zelconsole /usr/bin/zellaunch /usr/bin/zelfiles \
  /usr/lib/zel/zelconsole /usr/lib/zel/libzellaunch.so /usr/lib/zel/zelregsvr \
  /usr/share/applications/org.zel.Console.desktop /usr/share/applications/org.zel.Files.desktop \
  /usr/share/applications/org.zel.Launcher.desktop /usr/share/metainfo/org.zel.Console.metainfo.xml \
  /usr/share/dbus-1/services/org.zel.Launcher.service \
  /usr/share/icons/hicolor/scalable/apps/zelconsole.svg; do
  has "$path"
done
for size in 16 22 24 32 48 64 128 256; do
  has "/usr/share/icons/hicolor/${size}x${size}/apps/zelconsole.png"
  has "/usr/share/icons/hicolor/${size}x${size}/apps/zelfiles.png"
done
# Every program installed has its manual page.
grep -E '^/usr/(bin|lib/zel)/[^/]+$' "$scratch/contents" | while read -r path; do
  name=${path##*/}
  case "$name" in lib*.so | *.cat | *.md) continue ;; esac
  grep -qE "^/usr/share/man/man[18]/$name\.[18]$" "$scratch/contents" ||
    fail "no manual page for $name"
done

# Installation into a scratch root.
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
options=(--root="$root" --admindir="$root/var/lib/dpkg" --force-script-chrootless
  --force-depends --log=/dev/null)
if [ "$(id -u)" -ne 0 ]; then options+=(--force-not-root); fi
export PATH="$PATH:/usr/sbin:/sbin"
dpkg "${options[@]}" -i "$deb" || fail "dpkg could not install the package"

registry="$root/var/lib/zel/registry"
# The build's own zelreg reads that registry (the installed one goes with the package).
zelreg() { ZEL_REGISTRY_DIR="$registry" "$build/bin/zelreg" "$@"; }
zelreg query 'HKCR\Zellaunch.Exec2.1' >/dev/null || fail "the launcher class is not registered"
zelreg query 'HKCR\CLSID\{5C639F55-B0C0-4E69-BDB8-49066AEDB442}\InprocServer32' |
  grep -q "/usr/lib/zel/libzellaunch.so" || fail "the launcher's server is not its installed file"
"$root/usr/bin/zellaunch" --version >/dev/null || fail "the installed zellaunch does not run"
[ -x "$root/usr/bin/zelconsole" ] || fail "no zelconsole command"
grep -q "^Exec=/usr/lib/zel/zellaunch --service$" "$root/usr/share/dbus-1/services/org.zel.Launcher.service" ||
  fail "the D-Bus service file does not name the installed program"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "a desktop entry is invalid"
fi
grep -q "^MimeType=x-scheme-handler/zel;$" "$root/usr/share/applications/org.zel.Launcher.desktop" ||
  fail "the link handler does not claim zel://"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/org.zel.Console.metainfo.xml" >/dev/null ||
    fail "the AppStream metadata is invalid"
fi
if command -v man >/dev/null; then
  for page in "$root"/usr/share/man/man*/*; do
    out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man cannot show $page"
    [ -z "$out" ] || fail "man warns about $page: $out"
  done
fi

# Removal: the registrations and every file go; purging takes the registry.
dpkg "${options[@]}" -r zel || fail "dpkg could not remove the package"
if zelreg query 'HKCR\Zellaunch.Exec2.1' >/dev/null 2>&1; then
  fail "the launcher class is still registered after removal"
fi
left=""
if [ -d "$root/usr" ]; then left=$(find "$root/usr" -mindepth 1 \( -type f -o -type l \) | head -5); fi
[ -z "$left" ] || fail "files left after removal: $left"
dpkg "${options[@]}" -P zel || fail "dpkg could not purge the package"
[ ! -e "$root/var/lib/zel" ] || fail "the registry is left after purging"
echo "package installed, registered, removed and purged cleanly"
