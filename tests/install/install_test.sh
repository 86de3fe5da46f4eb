#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# install_test.sh BUILD_DIR SOURCE_DIR [strip|keep-symbols]
set -euo pipefail
build=$1
src=$2
strip=${3:-strip}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
if [ "$strip" = strip ]; then
  cmake --install "$build" --prefix "$prefix" --strip >/dev/null
else
  cmake --install "$build" --prefix "$prefix" >/dev/null
fi

libdir=$(dirname "$(find "$prefix" -name libvesk2.so | head -1)")
for f in "$prefix/include/vesk2.h" "$libdir/libtessl64.so" "$prefix/bin/vesk2" \
         "$libdir/pkgconfig/vesk2.pc" "$libdir/cmake/vesk2/vesk2Config.cmake"; do
  [ -e "$f" ] || { echo "not installed: $f"; exit 1; }
done

# The versioned SONAME, with the linker name a link to it.
readelf -d "$libdir/libvesk2.so" | grep -q 'SONAME.*\[libvesk2\.so\.1\]' || { echo "no SONAME libvesk2.so.1"; exit 1; }
[ -L "$libdir/libvesk2.so" ] || { echo "libvesk2.so is not a link"; exit 1; }
# --strip: no debug sections; no library search path in the library.
if [ "$strip" = strip ]; then
  for f in "$libdir/libvesk2.so" "$libdir/libtessl64.so" "$prefix/bin/vesk2"; do
    ! readelf -S "$f" | grep -q '\.debug_' || { echo "not stripped: $f"; exit 1; }
  done
fi
! readelf -d "$libdir/libvesk2.so" | grep -Eq 'RPATH|RUNPATH' || { echo "libvesk2.so has a search path"; exit 1; }
[ "$("$prefix/bin/vesk2" --version | sed -n 2p)" = "library 1.1.0 (10100, build 735)" ] || { echo "vesk2 --version"; exit 1; }

# Man pages (rendered by man) and completion.
for f in "$prefix/share/man/man1/vesk2.1.gz" "$prefix/share/man/man1/vesk2-sign.1.gz" \
         "$prefix/share/bash-completion/completions/vesk2" \
         "$prefix/share/bash-completion/completions/vesk2-sign" \
         "$prefix/share/zsh/vendor-completions/_vesk2"; do
  [ -e "$f" ] || { echo "not installed: $f"; exit 1; }
done
if command -v man >/dev/null; then
  man -l "$prefix/share/man/man1/vesk2.1.gz" 2>/dev/null | grep -q 'EXIT STATUS' || { echo "man vesk2"; exit 1; }
  man -l "$prefix/share/man/man1/vesk2-sign.1.gz" 2>/dev/null | grep -q 'GETTING STARTED' || { echo "man vesk2-sign"; exit 1; }
fi
bash -n "$prefix/share/bash-completion/completions/vesk2"
# bash-completion loads the file named after the command, which must bind it.
for cmd in vesk2 vesk2-sign; do
  bash -c 'source "$1" && complete -p "$2"' _ "$prefix/share/bash-completion/completions/$cmd" "$cmd" \
    >/dev/null || { echo "bash completion of $cmd"; exit 1; }
done
if command -v zsh >/dev/null; then
  zsh -n "$prefix/share/zsh/vendor-completions/_vesk2" || { echo "zsh completion"; exit 1; }
fi

# The failures that must say why, and init's printed commands, through the
# installed programs.
VESK2_TEST_BIN="$prefix/bin" "$build/bin/test_manifest" --gtest_brief=1 \
  --gtest_filter='Reasons.*:SignInit.*' >"$tmp/installed-tests" 2>&1 || { cat "$tmp/installed-tests"; exit 1; }

# Each component (the parts the Debian packages are made of) installs its
# own files and nothing else; no file is left without a component.
rel=${libdir#"$prefix"/}
py=$(find "$src/python/vesk2" -maxdepth 1 \( -name '*.py' -o -name py.typed \) -printf 'lib/python3/dist-packages/vesk2/%f\n')
expected_runtime="$rel/libvesk2.so.1 $rel/libvesk2.so.1.1.0 $rel/libtessl64.so"
expected_dev="include/vesk2.h $rel/libvesk2.so $rel/pkgconfig/vesk2.pc $rel/cmake/vesk2/vesk2Config.cmake
  $rel/cmake/vesk2/vesk2ConfigVersion.cmake $rel/cmake/vesk2/vesk2Targets.cmake $rel/cmake/vesk2/vesk2Targets-CONFIG.cmake"
expected_tools="bin/vesk2 bin/vesk2-sign share/man/man1/vesk2.1.gz share/man/man1/vesk2-sign.1.gz
  share/bash-completion/completions/vesk2 share/bash-completion/completions/vesk2-sign share/zsh/vendor-completions/_vesk2"
expected_python="$py lib/python3/dist-packages/vesk2/_install.py"
declare -A package=([runtime]=libvesk2-1 [dev]=libvesk2-dev [tools]=vesk2-tools [python]=python3-vesk2)
for component in runtime dev tools python Unspecified; do
  part=$tmp/component-$component
  cmake --install "$build" --prefix "$part" --component "$component" >/dev/null
  got=$( (cd "$part" 2>/dev/null && find . -type f -o -type l || true) | sed 's|^\./||; s|Targets-[a-z]*\.cmake$|Targets-CONFIG.cmake|' | sort)
  expected_var=expected_$component
  expected=""
  if [ "$component" != Unspecified ]; then
    expected=$(printf '%s\n' ${!expected_var} "share/doc/${package[$component]}/copyright" \
      "share/doc/${package[$component]}/changelog.gz" | sort)
  fi
  [ "$got" = "$expected" ] || { printf 'component %s installs:\n%s\nnot:\n%s\n' "$component" "$got" "$expected"; exit 1; }
done

# pkg-config
export PKG_CONFIG_PATH=$libdir/pkgconfig
cc -std=c11 -Wall -Wextra -Werror "$src/docs/examples/verify_folder.c" \
   $(pkg-config --cflags --libs vesk2) -o "$tmp/verify_folder"
set +e
"$tmp/verify_folder" >/dev/null 2>&1; usage=$?
set -e
[ "$usage" = 2 ] || { echo "usage exit status $usage"; exit 1; }

# find_package
mkdir -p "$tmp/consumer"
cat > "$tmp/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(consumer C)
find_package(vesk2 REQUIRED)
add_executable(verify_folder verify_folder.c)
target_link_libraries(verify_folder PRIVATE vesk2::vesk2)
CMAKE
cp "$src/docs/examples/verify_folder.c" "$tmp/consumer/"
cmake -S "$tmp/consumer" -B "$tmp/consumer/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$tmp/consumer/build" >/dev/null

# The installed example verifies the shipped sample with a copy of its store.
sample=$src/examples
cp -r "$sample/store/global" "$tmp/global"
HOME=$tmp XDG_CONFIG_HOME=$tmp/.config XDG_DATA_HOME=$tmp/.local/share VESK2_HOME=$tmp/home \
  VESK2_REGISTRY_DIR=$tmp/registry VESK2_COMMON_APPDATA=$tmp/common \
  "$tmp/verify_folder" "$sample/sample" "$sample/sample.manifest" "(install)" "$tmp/global" \
  > "$tmp/out"
cat "$tmp/out"
grep -q '^result 0 ' "$tmp/out"
echo "install test passed"
