#!/usr/bin/env bash
# Checks what `cmake --install` and `make package` deliver on Linux.
#   check-package.sh desktop   <build-dir> <source-dir>   the desktop entry passes desktop-file-validate
#   check-package.sh appstream <build-dir> <source-dir>   the metainfo passes appstreamcli validate
#   check-package.sh deb       <build-dir> <source-dir>   builds the Debian package and checks its control
#       data and files, unpacks it into a throwaway root, validates the installed files there, asks apt
#       whether its dependencies resolve, and starts the unpacked program.
# Exits 77 (skipped) when a needed tool is missing.
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
src=$(cd "$3" && pwd)
app_id=org.moorline.Moorline

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null || skip "$1 is not installed"; }

# A validator passes when it reports nothing at all: no errors, warnings or hints.
validate_desktop() {
  local out
  out=$(desktop-file-validate "$1" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate reports: $out"
}
validate_metainfo() {
  local out
  out=$(appstreamcli validate --no-net --pedantic "$1" 2>&1) || fail "appstreamcli validate: $out"
  echo "$out"
}

case $mode in
desktop)
  need desktop-file-validate
  validate_desktop "$src/packaging/linux/$app_id.desktop"
  ;;
appstream)
  need appstreamcli
  validate_metainfo "$build/packaging/$app_id.metainfo.xml"
  ;;
deb)
  need dpkg-deb
  need dpkg-shlibdeps
  need cpack
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack failed"
  fi
  debs=("$work"/out/moorline_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one moorline_*.deb, found: ${debs[*]}"
  deb=${debs[0]}
  version=$(sed -n 's/^project(Moorline VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
  arch=$(dpkg --print-architecture)
  [ "$(basename "$deb")" = "moorline_${version}-1_${arch}.deb" ] || fail "package file name $(basename "$deb")"

  # Control data.
  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = moorline ] || fail "Package: $(field Package)"
  [ "$(field Version)" = "${version}-1" ] || fail "Version: $(field Version)"
  [ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
  [ -n "$(field Maintainer)" ] || fail "no Maintainer"
  [ -n "$(field Description)" ] || fail "no Description"
  depends=$(field Depends)
  echo "Depends: $depends"
  # The package names, without versions or alternatives' bars.
  names=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
  for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6svg6; do
    grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
  done

  # Files: everything under /usr, the program executable, the freedesktop files, every icon size.
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
  grep -v '^/usr/' "$work/files" | grep -vx '/' && fail "files outside /usr"
  expected=(/usr/bin/moorline /usr/share/applications/$app_id.desktop /usr/share/metainfo/$app_id.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/$app_id.svg /usr/share/doc/moorline/copyright
    /usr/share/doc/moorline/LICENSE /usr/share/doc/moorline/LICENSE-lucide)
  for size in 16 22 24 32 48 64 128 256 512; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
  done
  for path in "${expected[@]}"; do
    grep -qx "$path" "$work/files" || fail "the package lacks $path"
  done
  dpkg-deb -c "$deb" | grep -E ' \./usr/bin/moorline$' | grep -q '^-rwxr-xr-x' || fail "/usr/bin/moorline not executable"

  # Unpacked into a throwaway root, as dpkg would install it.
  root=$work/root
  dpkg -x "$deb" "$root"
  if command -v desktop-file-validate >/dev/null; then
    validate_desktop "$root/usr/share/applications/$app_id.desktop"
  fi
  if command -v appstreamcli >/dev/null; then
    validate_metainfo "$root/usr/share/metainfo/$app_id.metainfo.xml"
  fi
  grep -qx "Exec=moorline" "$root/usr/share/applications/$app_id.desktop" || fail "Exec is not the installed program"
  grep -qx "Icon=$app_id" "$root/usr/share/applications/$app_id.desktop" || fail "Icon is not the installed icon"
  # Each PNG is a PNG of its own size (width and height from the IHDR chunk).
  for size in 16 48 256 512; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    [ "$(head -c 4 "$png" | od -An -c | tr -d ' ')" = '211PNG' ] || fail "$png is not a PNG"
    dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
    [ "$dims" = "${size}x${size}" ] || fail "$png is $dims"
  done

  # apt resolves the dependencies from the package's own control data (a simulation changes nothing).
  if command -v apt-get >/dev/null; then
    if ! apt-get install --simulate -o Debug::NoLocking=1 "$deb" >"$work/apt.log" 2>&1; then
      cat "$work/apt.log"
      fail "apt cannot resolve the package's dependencies"
    fi
    grep -q '^Inst moorline ' "$work/apt.log" || { cat "$work/apt.log"; fail "apt would not install moorline"; }
  fi

  # The unpacked program answers --version without a display, then starts and draws its window.
  app=$root/usr/bin/moorline
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$app" --version)
  [ "$out" = "Moorline $version" ] || fail "--version printed: $out"
  home=$work/home
  mkdir -p "$home"
  sim=$build/tools/container-sim/container
  export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home
  export CONTAINER_APP_ROOT=$home/app-root CONTAINER_SIM_PULL_DELAY_MS=0 MOORLINE_CONTAINER_TOOL=$sim
  export MOORLINE_HTTP_SCHEME=http MOORLINE_GITHUB_API_HOST=127.0.0.1:9 QT_QPA_PLATFORM=offscreen
  chmod 700 "$home"
  "$sim" sim seed-demo >/dev/null
  MOORLINE_SCREENSHOT=$work/window.png timeout 300 "$app" || fail "the unpacked program did not start and quit"
  [ -s "$work/window.png" ] || fail "the unpacked program drew no window"
  echo "package $(basename "$deb") checked"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
