#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian packages, checks them (tests/install/deb_contents.sh:
# files, dependencies, lintian) and proves them on a clean Debian 12: a
# minbase root made by debootstrap, where apt-get must pull in what each
# package needs. libvesk2-dev (with the libvesk2-1 it depends on) alone
# builds the C example with pkg-config and with CMake; vesk2-tools runs,
# verifies the sample, signs and verifies a folder, its man pages render and
# its bash and zsh completion load and complete; python3-vesk2 imports and
# verifies the sample; last, the packages are purged.
#
# Not part of the test suite nor of CI: it needs root, the Debian mirror
# (debootstrap and apt-get in the root download about 100 MB) and a few
# minutes. Run it by hand on a Debian 12 machine:
#
#   sudo tests/install/deb_in_clean_root.sh [BUILD_DIR]
#
# BUILD_DIR (default build-deb/) is configured for the package: Release,
# prefix /usr, without tests and benchmarks. The mirror is the first one
# apt on this machine uses for bookworm (/etc/apt/sources.list and
# sources.list.d), or VESK2_DEB_MIRROR. The root is made in a temporary
# folder, or VESK2_DEB_ROOT (which must not exist yet); /proc and /dev/pts are
# mounted in it while it is used, and all of it is removed at the end,
# failed or not.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/build-deb}
[ "$(id -u)" = 0 ] || { echo "deb_in_clean_root.sh: needs root (debootstrap, chroot)" >&2; exit 2; }
step() { printf '\n== %s\n' "$*"; }

step "tools: the build's, dpkg-dev (dpkg-shlibdeps, for the package's Depends), debootstrap"
"$src/scripts/setup"
missing=()
for p in dpkg-dev debootstrap; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

step "packages: release build in $build, cpack -G DEB, their contents and lintian"
"$src/scripts/build" "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVESK2_BUILD_TESTS=OFF -DVESK2_BUILD_BENCH=OFF
bash "$src/tests/install/deb_contents.sh" "$build"
debs=("$build"/*.deb)

mirror=${VESK2_DEB_MIRROR:-}
if [ -z "$mirror" ]; then
  # One-line entries (deb URI bookworm ...) and deb822 stanzas (URIs: /
  # Suites: bookworm).
  mirror=$( (cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true) \
             | awk '$1 == "deb" && $0 !~ /\[/ && $3 == "bookworm" {print $2; exit}')
fi
if [ -z "$mirror" ]; then
  mirror=$( (cat /etc/apt/sources.list.d/*.sources 2>/dev/null || true) | awk '
    /^[ \t]*$/ { if (suite && uri) exit; uri = ""; suite = 0; next }
    $1 == "URIs:" { uri = $2 }
    $1 == "Suites:" { for (i = 2; i <= NF; i++) if ($i == "bookworm") suite = 1 }
    END { if (suite && uri) print uri }')
fi
[ -n "$mirror" ] || { echo "no bookworm mirror in apt's sources; set VESK2_DEB_MIRROR" >&2; exit 1; }

if [ -n "${VESK2_DEB_ROOT:-}" ]; then
  [ ! -e "$VESK2_DEB_ROOT" ] || { echo "$VESK2_DEB_ROOT exists already" >&2; exit 2; }
  root=$VESK2_DEB_ROOT
else
  root=$(mktemp -d /tmp/vesk2-deb-root.XXXXXX)
  chmod 755 "$root"  # its /: _apt and man in the root must get through it
fi
cleanup() {
  # /proc is ours; debootstrap may bind /dev in a container.
  for m in "$root/proc" "$root/dev/pts" "$root/dev" "$root/sys"; do
    if mountpoint -q "$m"; then umount "$m"; fi
  done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

step "clean root: debootstrap --variant=minbase bookworm $root $mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 \
  || { tail -20 "$root.debootstrap.log"; rm -f "$root.debootstrap.log"; exit 1; }
rm -f "$root.debootstrap.log"
mount -t proc proc "$root/proc"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" || echo "(no /dev/pts: apt cannot log)"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/tmp/pkg" "$root/tmp/ex/examples"
cp "${debs[@]}" "$root/tmp/pkg/"
cp -r "$src/examples/sample" "$src/examples/sample.manifest" "$src/examples/store" "$root/tmp/ex/examples/"
cp "$src/docs/examples/verify_folder.c" "$root/tmp/pkg/"
mkdir -p "$root/tmp/consumer"
cp "$src/docs/examples/verify_folder.c" "$root/tmp/consumer/"
cat > "$root/tmp/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(consumer C)
find_package(vesk2 REQUIRED)
add_executable(verify_folder verify_folder.c)
target_link_libraries(verify_folder PRIVATE vesk2::vesk2)
CMAKE
cp "$src/tests/install/zsh_complete.zsh" "$root/tmp/pkg/"

# Everything below runs inside the root.
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive bash -euo pipefail -s <<'CHROOT'
step() { printf '\n== %s\n' "$*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }
add() {  # add PACKAGE...: installs tools into the root, quietly unless it fails
  apt-get install -y -q --no-install-recommends "$@" >/tmp/add.log 2>&1 || { cat /tmp/add.log; fail "apt-get install $*"; }
}
cd /tmp/pkg

install_local() {  # install_local DEB...: local packages, with what they need from the mirror
  apt-get install -y -q "$@" 2>&1 | grep -v '^debconf: delaying' \
    | sed -E 's/\(Reading database \.\.\. [0-9]+%//g'
}
apt-get update -qq

step "libvesk2-dev alone (and the libvesk2-1 it needs): the C example with pkg-config and with CMake"
install_local ./libvesk2-dev_*.deb ./libvesk2-1_*.deb
dpkg-query -W -f='${Package} ${Version}\n' libvesk2-1 libvesk2-dev
! dpkg-query -W vesk2-tools >/dev/null 2>&1 || fail "vesk2-tools came with libvesk2-dev"
add gcc libc6-dev pkg-config cmake make
pkg-config --libs vesk2 | grep -qv rpath || fail "pkg-config adds an rpath"
gcc -std=c11 -Wall -Wextra -Werror /tmp/pkg/verify_folder.c $(pkg-config --cflags --libs vesk2) \
  -o /tmp/verify_folder
cmake -S /tmp/consumer -B /tmp/consumer/build >/dev/null
cmake --build /tmp/consumer/build >/dev/null
for program in /tmp/verify_folder /tmp/consumer/build/verify_folder; do
  rm -rf /tmp/ex-store && cp -r /tmp/ex/examples/store /tmp/ex-store
  (cd /tmp/ex && "$program" examples/sample examples/sample.manifest '(install)' /tmp/ex-store/global) \
    | grep '^result ' | grep -q '^result 0 ' || fail "$program on the sample"
  echo "$program: result 0"
done

step "apt-get install ./vesk2-tools_*.deb"
install_local ./vesk2-tools_*.deb

step "the tools"
vesk2 --version
vesk2-sign --version
[ "$(vesk2 --version | sed -n 2p)" = "library 1.1.0 (10100, build 735)" ] || fail "vesk2 --version"

step "the shipped sample, with a copy of its store"
cd /tmp/ex
set +e
vesk2 --global examples/store/global --home examples/store/home \
  verify examples/sample examples/sample.manifest --tag '(install)' >sample.out
status=$?
set -e
cat sample.out
[ "$status" = 0 ] && grep -q '^result: 0 Success' sample.out && grep -q '^valid (6):' sample.out \
  || fail "the sample does not verify (exit status $status)"

step "vesk2-sign init, then the two commands it prints, on a small folder"
cd /tmp
mkdir -p folder/app folder/docs
echo 'echo hello' > folder/app/run.sh
echo 'some notes' > folder/docs/notes.txt
vesk2-sign init /tmp/signing > init.out
cat init.out
sign=$(grep '^  vesk2-sign manifest ' init.out | sed 's/FOLDER/folder/g')
verify=$(grep '^  vesk2 .* verify ' init.out | sed 's/FOLDER/folder/g')
[ -n "$sign" ] && [ -n "$verify" ] || fail "vesk2-sign init printed no commands"
echo "+ $sign"; eval "$sign"
echo "+ $verify"
set +e; eval "$verify"; status=$?; set -e
[ "$status" = 0 ] || fail "the signed folder does not verify (exit status $status)"
echo changed >> folder/docs/notes.txt
set +e; eval "$verify" >changed.out 2>&1; status=$?; set -e
cat changed.out
[ "$status" = 3 ] || fail "a changed file: exit status $status, not 3"

step "man pages (man-db added to the root)"
add man-db
man -w vesk2 vesk2-sign
for page in vesk2 vesk2-sign; do
  warnings=$(MANWIDTH=80 man --warnings -l "/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
  MANWIDTH=80 man "$page" | grep -q '^SYNOPSIS' || fail "man $page renders no SYNOPSIS"
done
MANWIDTH=80 man vesk2 | grep -q '^EXIT STATUS' || fail "man vesk2: no EXIT STATUS"
MANWIDTH=80 man vesk2-sign | grep -q '^GETTING STARTED' || fail "man vesk2-sign: no GETTING STARTED"
whatis vesk2 vesk2-sign

step "bash completion (bash-completion added to the root)"
add bash-completion
for f in vesk2 vesk2-sign; do bash -n "/usr/share/bash-completion/completions/$f"; done
mkdir -p /tmp/comp/sub && touch /tmp/comp/afile && cd /tmp/comp
bash -euo pipefail <<'BASH'
set +eu  # bash-completion's own functions are not written for -eu
source /usr/share/bash-completion/bash_completion
for cmd in vesk2 vesk2-sign; do
  _completion_loader "$cmd"
  complete -p "$cmd"
done
# What bash offers for the last word of a command line.
offers() {
  COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  local f; f=$(complete -p "$1" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  "$f" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}
check() {  # check EXPECTED WORD...
  local expected=$1; shift
  local got; got=$(offers "$@")
  printf '%-28s -> %s\n' "$*" "$got"
  [ "$got" = "$expected" ] || { echo "FAILED: bash offers '$got', not '$expected'" >&2; exit 1; }
}
check "verify" vesk2 ver
check "cert compare crl" vesk2 c
check "--fail-on-extra" vesk2 verify --fa
check "sub" vesk2 --home s
check "init" vesk2-sign in
check "--bits --encrypt --force --help --passphrase-file --pin-file --pkcs11 --pkcs11-module --tag" vesk2-sign init --
BASH

step "zsh completion (zsh added to the root)"
add zsh
zsh -n /usr/share/zsh/vendor-completions/_vesk2
zdot=$(mktemp -d)
echo 'autoload -Uz compinit && compinit -u -d "$ZDOTDIR/.zcompdump"' > "$zdot/.zshrc"
ZDOTDIR=$zdot zsh -i -c '[[ $_comps[vesk2] == _vesk2 && $_comps[vesk2-sign] == _vesk2 ]] && autoload +X _vesk2' \
  || fail "compinit does not bind _vesk2 to vesk2 and vesk2-sign"
echo "compinit: vesk2 and vesk2-sign complete with _vesk2"
rm -rf "$zdot"
# What zsh lists on a TAB, typed into an interactive shell.
zcheck() {  # zcheck EXPECTED LINE
  local got
  got=$(cd /tmp/comp && zsh /tmp/pkg/zsh_complete.zsh "$2")
  printf '%-28s -> %s\n' "$2" "$got"
  [ "$got" = "$1" ] || fail "zsh offers '$got', not '$1'"
}
zcheck "cert compare crl init message telemetry verify" "vesk2 "
zcheck "find show verify" "vesk2 cert "
zcheck "--bits --encrypt --force --help --passphrase-file --pin-file --pkcs11 --pkcs11-module --tag" "vesk2-sign init --"

step "apt-get install ./python3-vesk2_*.deb: the binding on the system's library"
cd /tmp/pkg
install_local ./python3-vesk2_*.deb
cd /tmp
python3 -c 'import vesk2'
rm -rf /tmp/py-store && cp -r /tmp/ex/examples/store /tmp/py-store
python3 - <<'PY'
import vesk2
r = vesk2.verify("/tmp/ex/examples/sample", "/tmp/ex/examples/sample.manifest", "(install)",
                 home="/tmp/py-store/home", global_="/tmp/py-store/global")
print("python3-vesk2:", vesk2.library_path(), vesk2.library_version(), r.code, len(r.valid))
assert r.ok and len(r.valid) == 6, r
PY

step "apt-get purge of the four packages"
apt-get purge -y -qq python3-vesk2 vesk2-tools libvesk2-dev libvesk2-1 >/dev/null
for f in /usr/bin/vesk2 /usr/bin/vesk2-sign /usr/lib/x86_64-linux-gnu/libvesk2.so.1 \
         /usr/lib/x86_64-linux-gnu/libtessl64.so /usr/share/man/man1/vesk2.1.gz /usr/include/vesk2.h \
         /usr/lib/python3/dist-packages/vesk2 /usr/share/doc/libvesk2-1; do
  [ ! -e "$f" ] || fail "$f left after purge"
done
echo "no file of the packages left"
CHROOT

step "the packages install on a clean Debian 12 and work"
