#!/usr/bin/env bash
# The Debian package as a user gets it: built with Debian's hardening flags, checked by
# lintian (no error, no warning, no informational tag), desktop-file-validate and appstreamcli
# --pedantic, then installed with apt into a clean Debian root made by mmdebstrap, where each
# program is started.
#   packaging/package_test.sh [BUILD_FOLDER]     (build/package by default)
# Everything it makes, the root's temporary files included, stays in BUILD_FOLDER.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build/package}")
mkdir -p "$build"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build"
rm -f "$build"/velmora_*.deb
(cd "$build" && cpack >/dev/null)
debs=("$build"/velmora_*.deb)
deb=${debs[0]}
echo "package: $deb"
dpkg-deb --field "$deb" Depends

# lintian as Debian's archive would run it, its informational tags too; its own overrides file
# says why each one is there. Two of them follow the compiler's code (whether the reader has a
# fortified call, whether some immediate bytes read as a word), so an override that a build
# does not need is not a fault of the package.
lintian --info --fail-on error,warning,info --tag-display-limit 0 --suppress-tags unused-override "$deb" \
  2> >(grep -v 'root privileges' >&2)
echo "lintian: no errors, no warnings, no informational tags"

contents="$build/contents"
rm -rf "$contents"
dpkg-deb -x "$deb" "$contents"
desktop-file-validate "$contents/usr/share/applications/velmora.desktop" "$contents/usr/share/applications/velmora-open.desktop"
# appstreamcli passes pedantic findings; here any finding fails.
appstream=$(appstreamcli validate --pedantic --no-net "$contents"/usr/share/metainfo/*.metainfo.xml)
echo "$appstream"
if grep -q '^[EWIP]: ' <<<"$appstream"; then echo "appstreamcli found the above" >&2; exit 1; fi

# A root with nothing but Debian's essential packages and apt; the hooks run inside it
# with /dev and /proc mounted, and mmdebstrap fails if one of them does.
export TMPDIR="$build/tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
timeout 1800 mmdebstrap --quiet --variant=apt \
  --customize-hook="copy-in '$deb' packaging/installed_test.sh /tmp" \
  --customize-hook="chroot \"\$1\" sh /tmp/installed_test.sh /tmp/$(basename "$deb")" \
  bookworm /dev/null
rm -rf "$TMPDIR"
echo "package test: passed"
