#!/usr/bin/env bash
# Builds Hovlark and starts it. With DISPLAY set it runs on that display until you close it;
# without one it runs on a virtual display, saves a screenshot and ends.
#   scripts/run.sh [x86|x64] [screenshot.png]   Hovlark.exe under Wine (32-bit by default)
#   scripts/run.sh linux [screenshot.png]       the native Linux program
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-x86}
case "$arch" in
  x86|x64) preset=windows-$arch ;;
  linux) preset=linux ;;
  *) echo "usage: $0 [x86|x64|linux] [screenshot.png]" >&2; exit 2 ;;
esac
shot=${2:-$PWD/build/hovlark-$arch.png}

./scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"

# On GNOME the program works through its Shell extension: this build's, put into the user's
# extensions folder in the form this GNOME loads (ES modules from GNOME 45 on) and enabled. A
# Shell that has not seen the extension before finds it only at its next start.
install_gnome_extension() {
  local version form uuid target
  version="$(gnome-shell --version 2>/dev/null)" || return 0
  version="${version##* }"
  if [ "${version%%.*}" -ge 45 ]; then form=module; else form=imports; fi
  for dir in "$PWD/build/linux/gnome-extension/$form"/*/; do
    uuid="$(basename "$dir")"
    case "$uuid" in hovlark-test@*) continue ;; esac
    target="${XDG_DATA_HOME:-$HOME/.local/share}/gnome-shell/extensions/$uuid"
    rm -rf "$target" && mkdir -p "$(dirname "$target")" && cp -r "$dir" "$target" || return 1
    if gnome-extensions enable "$uuid" 2>/dev/null; then
      echo "GNOME Shell extension $uuid installed and enabled. A Shell that had not loaded it before finds it after you log out and in once."
    else
      echo "GNOME Shell extension $uuid installed in $target: log out and in once, then Hovlark enables it when you agree."
    fi
  done
}

if [ "$preset" = linux ]; then
  program=$PWD/build/linux/hovlark
  if [ -n "${DISPLAY:-}" ]; then
    if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.gnome.Shell 2>/dev/null | grep -q true; then
      install_gnome_extension
    fi
    exec "$program"
  fi
  ./scripts/x11-harness.sh --screenshot "$shot" "$program"
  echo "Screenshot: $shot"
  exit 0
fi

exe=$PWD/build/$preset/Hovlark.exe
if [ -n "${DISPLAY:-}" ]; then
  exec ./scripts/wine-harness.sh --display "$exe"
else
  ./scripts/wine-harness.sh --screenshot "$shot" --delay 5 "$exe"
  echo "Screenshot: $shot"
fi
