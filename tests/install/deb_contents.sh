#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the Debian packages of a build tree configured for them (Release,
# prefix /usr) with `cpack -G DEB` and checks them without installing them:
# the four packages and each one's files, their dependencies on one another
# (exact version) and on libc6, libstdc++6 and libssl3, the copyright file
# and changelog in each, stripped binaries without a library search path,
# compressed man pages, a pkg-config file without -rpath, and lintian's
# verdict (no error; its warnings are printed). Needs neither root nor the
# network; tests/install/deb_in_clean_root.sh runs it before installing.
#
#   tests/install/deb_contents.sh BUILD_DIR
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
version=1.1.0
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
fail() { echo "FAILED: $*" >&2; exit 1; }

rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack -G DEB in $build"
deb() { echo "$build/${1}_${version}_${2:-$arch}.deb"; }
for p in libvesk2-1 libvesk2-dev vesk2-tools; do [ -f "$(deb $p)" ] || fail "no $(deb $p)"; done
[ -f "$(deb python3-vesk2 all)" ] || fail "no $(deb python3-vesk2 all)"
[ "$(ls "$build"/*.deb | wc -l)" = 4 ] || fail "other packages: $(ls "$build"/*.deb)"

# Files (not folders) of a package, one a line, sorted.
files() { dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | sed 's|^\./|/|' | sort; }
expect_files() {  # expect_files DEB FILE...
  local got expected
  got=$(files "$1")
  expected=$(shift; printf '%s\n' "$@" | sort)
  [ "$got" = "$expected" ] || fail "$(basename "$1") holds:
$got
not:
$expected"
}
lib=/usr/lib/$multiarch
doc=/usr/share/doc
site=/usr/lib/python3/dist-packages/vesk2
expect_files "$(deb libvesk2-1)" $lib/libvesk2.so.1 $lib/libvesk2.so.$version $lib/libtessl64.so \
  $doc/libvesk2-1/copyright $doc/libvesk2-1/changelog.gz
expect_files "$(deb libvesk2-dev)" /usr/include/vesk2.h $lib/libvesk2.so $lib/pkgconfig/vesk2.pc \
  $lib/cmake/vesk2/vesk2Config.cmake $lib/cmake/vesk2/vesk2ConfigVersion.cmake \
  $lib/cmake/vesk2/vesk2Targets.cmake $lib/cmake/vesk2/vesk2Targets-release.cmake \
  $doc/libvesk2-dev/copyright $doc/libvesk2-dev/changelog.gz
expect_files "$(deb vesk2-tools)" /usr/bin/vesk2 /usr/bin/vesk2-sign \
  /usr/share/man/man1/vesk2.1.gz /usr/share/man/man1/vesk2-sign.1.gz \
  /usr/share/bash-completion/completions/vesk2 /usr/share/bash-completion/completions/vesk2-sign \
  /usr/share/zsh/vendor-completions/_vesk2 $doc/vesk2-tools/copyright $doc/vesk2-tools/changelog.gz
python_files=()
for f in "$src"/python/vesk2/*.py "$src"/python/vesk2/py.typed; do python_files+=("$site/$(basename "$f")"); done
expect_files "$(deb python3-vesk2 all)" "${python_files[@]}" $doc/python3-vesk2/copyright \
  $doc/python3-vesk2/changelog.gz

# Dependencies: exact between the packages, the system's from the binaries.
field() { dpkg-deb --field "$1" "$2"; }
has_dep() {  # has_dep DEB PATTERN: a Depends entry matches the pattern
  field "$1" Depends | tr ',' '\n' | sed 's/^ *//' | grep -Eq "^($2)\$" \
    || fail "$(basename "$1"): Depends '$(field "$1" Depends)' lacks $2"
}
same="libvesk2-1 \(= $version\)"
has_dep "$(deb libvesk2-1)" 'libssl3 \(>= [^)]*\)'
has_dep "$(deb libvesk2-1)" 'libc6 \(>= [^)]*\)'
has_dep "$(deb libvesk2-1)" 'libstdc\+\+6 \(>= [^)]*\)'
has_dep "$(deb libvesk2-dev)" "$same"
has_dep "$(deb vesk2-tools)" "$same"
has_dep "$(deb vesk2-tools)" 'libssl3 \(>= [^)]*\)'
has_dep "$(deb python3-vesk2 all)" "$same"
has_dep "$(deb python3-vesk2 all)" 'python3:any \(>= 3.9\)'
for p in libvesk2-dev vesk2-tools; do
  [ "$(field "$(deb $p)" Architecture)" = "$arch" ] || fail "$p architecture"
done
[ "$(field "$(deb python3-vesk2 all)" Architecture)" = all ] || fail "python3-vesk2 is not Architecture: all"
field "$(deb libvesk2-1)" Section | grep -qx libs || fail "libvesk2-1 section"
for p in libvesk2-1 libvesk2-dev vesk2-tools; do echo "$p: Depends: $(field "$(deb $p)" Depends)"; done
echo "python3-vesk2: Depends: $(field "$(deb python3-vesk2 all)" Depends)"

# What the files hold.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for p in libvesk2-1 libvesk2-dev vesk2-tools; do dpkg-deb -x "$(deb $p)" "$tmp/root"; done
dpkg-deb -x "$(deb python3-vesk2 all)" "$tmp/root"
dpkg-deb -e "$(deb libvesk2-1)" "$tmp/control"
grep -q "^libvesk2 1 libvesk2-1 (>= $version)\$" "$tmp/control/shlibs" || fail "libvesk2-1 shlibs: $(cat "$tmp/control/shlibs")"
grep -q "activate-noawait ldconfig" "$tmp/control/triggers" || fail "libvesk2-1 has no ldconfig trigger"
for f in usr/bin/vesk2 usr/bin/vesk2-sign ${lib#/}/libvesk2.so.$version ${lib#/}/libtessl64.so; do
  ! readelf -d "$tmp/root/$f" | grep -Eq 'RPATH|RUNPATH' || fail "$f has a library search path"
  ! readelf -S "$tmp/root/$f" | grep -q '\.debug_' || fail "$f is not stripped"
done
readelf -d "$tmp/root/${lib#/}/libvesk2.so.$version" | grep -q 'SONAME.*\[libvesk2\.so\.1\]' || fail "SONAME"
pc=$tmp/root/${lib#/}/pkgconfig/vesk2.pc
! grep -q rpath "$pc" || fail "vesk2.pc adds an rpath: $(grep Libs: "$pc")"
grep -qx 'prefix=/usr' "$pc" || fail "vesk2.pc prefix: $(grep prefix= "$pc")"
for p in libvesk2-1 libvesk2-dev vesk2-tools python3-vesk2; do
  cmp -s "$tmp/root$doc/$p/copyright" "$src/cmake/debian/copyright" || fail "$p copyright"
done
for page in vesk2 vesk2-sign; do
  gzip -t "$tmp/root/usr/share/man/man1/$page.1.gz" || fail "$page.1.gz"
done
[ ! -e "$tmp/root$site/_install.py" ] || fail "python3-vesk2 records a library folder"

if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$build"/*.deb >"$tmp/lintian" 2>&1 || true
  cat "$tmp/lintian"
  ! grep -q '^E: ' "$tmp/lintian" || fail "lintian reports errors"
  echo "lintian: no error ($(grep -c '^W: ' "$tmp/lintian" || true) warnings)"
else
  echo "(lintian not installed: not run)"
fi
echo "the Debian packages hold what they must"
