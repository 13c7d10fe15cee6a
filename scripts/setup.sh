#!/usr/bin/env bash
# Installs everything Hovlark needs to build and test on Debian 12. Safe to run again:
# it only installs what is missing.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

packages=(
  cmake ninja-build g++ make clang clang-format libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine wine64 wine32:i386 fonts-wine
  xvfb xauth locales fonts-wqy-microhei
  imagemagick icoutils binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  procps python3
  # The native Linux build: GTK 3 and Xlib, and what its end-to-end tests drive it with
  # (a virtual display, a real window manager, XTest and the accessibility bus).
  pkg-config libgtk-3-dev libx11-dev libx11-xcb-dev libxcb1-dev libxtst-dev x11-utils
  x11-xserver-utils openbox dbus dbus-x11
  at-spi2-core python3-pyatspi python3-xlib gir1.2-gdkpixbuf-2.0 fonts-arphic-ukai fonts-arphic-uming
  # Keyboard layouts: Debian's keymaps, setxkbmap to switch them in the end-to-end tests, and
  # libxkbcommon to compile them for the keymap table's unit tests.
  xkb-data x11-xkb-utils libxkbcommon-dev
  # The window managers the X11 end-to-end tests run under, each on a display of its own.
  xfwm4 kwin-x11 metacity fluxbox i3-wm icewm
  # The KDE Plasma Wayland desktop, headless: KWin with Xwayland and its window decorations, the
  # fake-input protocol (its XML, compiled with wayland-scanner) and D-Bus tools.
  kwin-wayland xwayland kwin-style-breeze plasma-wayland-protocols libwayland-bin libwayland-dev
  libglib2.0-bin python3-gi
  # GNOME's Wayland session, headless: GNOME Shell and mutter with Xwayland (the test bed's
  # private system bus stays empty: the Shell needs none of its services), GJS for the
  # extension's tests outside the Shell, GTK 3 for Python's Wayland target window, and
  # AppStream's validator for the package's metainfo.
  gnome-shell mutter gjs gir1.2-gtk-3.0 appstream
  # The Debian 13 root for the newer desktops (KWin 6), made by scripts/debian13-root.sh.
  mmdebstrap
  # The benchmark counts the instructions of a start with valgrind's callgrind.
  valgrind
  # Packages: Debian's tools for computing dependencies, checking and reproducibility.
  dpkg-dev lintian strip-nondeterminism unzip git
)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  # Another apt run (a second checkout's set-up, say) is waited for, not failed on.
  $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
elif [ -n "${need_update:-}" ]; then
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
fi

# Wine takes its ANSI code page from the locale: zh_CN.UTF-8 gives code page 936.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  $SUDO sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
