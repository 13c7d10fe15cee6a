#!/usr/bin/env bash
# Makes (once) and prints the Debian 13 root in which the test beds run the desktops newer than
# this machine's: KWin 6 and GNOME Shell 48. Programs built here run here and reach those
# desktops through the shared /tmp.
#
#   scripts/debian13-root.sh        prints the root's path, making it first when needed
#
# The root is made with mmdebstrap from the mirror this machine's apt already uses, and kept
# under build/ (or HOVLARK_DEBIAN13_ROOT) with a stamp of what went in: a changed package list
# makes it anew, an unchanged one costs nothing. Runs side by side wait for each other.
set -euo pipefail
cd "$(dirname "$0")/.."

root="${HOVLARK_DEBIAN13_ROOT:-$PWD/build/debian13-root}"

# What the desktops need and nothing more: no recommends, no documentation.
packages=(
  # KWin 6 with Xwayland and its window decorations
  kwin-wayland xwayland kwin-style-breeze
  # GNOME Shell 48, with its settings backend and the screen-cast service its remote desktop uses
  gnome-shell mutter dconf-service dconf-gsettings-backend libglib2.0-bin pipewire-bin
  python3-dbusmock python3-gi gir1.2-gtk-3.0
  # The buses and the fonts of every session
  dbus dbus-daemon at-spi2-core fonts-dejavu-core
)

say() { printf 'debian13-root: %s\n' "$*" >&2; }

# The Debian mirror of this machine's apt sources: the one that serves its stable suite.
mirror() {
  local codename uri
  codename="$(. /etc/os-release && printf '%s' "$VERSION_CODENAME")"
  uri="$(apt-get indextargets --format '$(RELEASE) $(REPO_URI)' 'Identifier: Packages' |
    awk -v s="$codename" '$1 == s { print $2; exit }')"
  [[ -n "$uri" ]] || { say "no Debian mirror for $codename in the apt sources"; return 1; }
  printf '%s' "$uri"
}

stamp="$(printf '%s\n' "${packages[@]}" | sort | sha256sum | cut -c1-16)"

mkdir -p -- "$(dirname -- "$root")"
exec 8>"$root.lock"
flock 8

if [[ "$(cat -- "$root/.hovlark-stamp" 2>/dev/null)" == "$stamp" ]]; then
  printf '%s\n' "$root"
  exit 0
fi

command -v mmdebstrap >/dev/null || { say "mmdebstrap not found; run scripts/setup.sh"; exit 1; }
uri="$(mirror)"
say "making the Debian 13 root in $root (a few minutes, once)"
rm -rf -- "$root" "$root.new"
# Root: the root's own files belong to root and keep their file capabilities.
include="$(IFS=,; printf '%s' "${packages[*]}")"
if ! mmdebstrap --quiet --variant=apt --mode=root --include="$include" \
    --aptopt='APT::Install-Recommends "false"' \
    --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/man/*' \
    --dpkgopt='path-exclude=/usr/share/locale/*' --dpkgopt='path-include=/usr/share/locale/zh_CN/*' \
    trixie "$root.new" "deb $uri trixie main" >"$root.log" 2>&1; then
  tail -n 30 -- "$root.log" >&2
  say "mmdebstrap failed (log: $root.log)"
  rm -rf -- "$root.new"
  exit 1
fi
printf '%s\n' "$stamp" >"$root.new/.hovlark-stamp"
mv -- "$root.new" "$root"
say "made in $SECONDS s: $(du -sh -- "$root" | cut -f1)"
printf '%s\n' "$root"
