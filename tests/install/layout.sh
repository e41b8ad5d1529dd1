#!/usr/bin/env bash
# Installs under /usr into a temporary DESTDIR and checks every file that lands there: the two
# programs (and that they answer --version without a display), the desktop entry (validated,
# pointing at our program and icon, with the id the window announces), the icons of the hicolor
# theme at their sizes, and the manual pages. Anything else installed is an error too.
# Arguments: cmake, build folder, project version.
set -uo pipefail
cmake_cmd="$1" build="$2" version="$3"
tmp=$(mktemp -d /tmp/twinsift-install-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }

if ! DESTDIR="$tmp/root" "$cmake_cmd" --install "$build" --prefix /usr >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  exit 1
fi
root="$tmp/root/usr"
sizes="16 24 32 48 64 128 256"

expected=(bin/twinsift bin/twinsift-cli share/applications/twinsift.desktop
  share/icons/hicolor/scalable/apps/twinsift.svg share/man/man1/twinsift.1.gz share/man/man1/twinsift-cli.1.gz)
for s in $sizes; do expected+=("share/icons/hicolor/${s}x${s}/apps/twinsift.png"); done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) \
  || bad "the installed files differ from the list above (< expected, > installed)"

for p in twinsift twinsift-cli; do
  [ -x "$root/bin/$p" ] || bad "$p is not executable"
  # No display and no platform plugin chosen: --version must not need either.
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/bin/$p" --version 2>&1)
  [ "$out" = "$p $version" ] || bad "$p --version printed '$out', expected '$p $version'"
done

entry="$root/share/applications/twinsift.desktop"
if ! command -v desktop-file-validate >/dev/null; then
  bad "desktop-file-validate is missing (Debian package desktop-file-utils)"
elif ! out=$(desktop-file-validate "$entry" 2>&1) || [ -n "$out" ]; then
  bad "desktop-file-validate: $out"
fi
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Exec | cut -d' ' -f1)" = twinsift ] || bad "Exec does not start twinsift"
[ "$(key Icon)" = twinsift ] || bad "Icon is not the installed icon's name"
key Categories | tr ';' '\n' | grep -qx FileTools || bad "Categories lacks FileTools"
key Categories | tr ';' '\n' | grep -qx Utility || bad "Categories lacks Utility"
# The window names this entry in its launcher progress signal; both must agree.
grep -aq 'application://twinsift.desktop' "$root/bin/twinsift" \
  || bad "the window does not announce the id twinsift.desktop"

# PNG: width and height are the big-endian words at bytes 16 and 20.
for s in $sizes; do
  f="$root/share/icons/hicolor/${s}x${s}/apps/twinsift.png"
  [ -f "$f" ] || continue
  magic=$(od -An -tx1 -N8 "$f" | tr -d ' \n')
  w=$(od -An -tu1 -j16 -N4 "$f" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  h=$(od -An -tu1 -j20 -N4 "$f" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  [ "$magic" = 89504e470d0a1a0a ] && [ "$w" = "$s" ] && [ "$h" = "$s" ] \
    || bad "${s}x${s} icon is not a ${s}x${s} PNG (${w}x${h})"
done
grep -q '<svg' "$root/share/icons/hicolor/scalable/apps/twinsift.svg" || bad "scalable icon is not SVG"

for page in twinsift twinsift-cli; do
  f="$root/share/man/man1/$page.1.gz"
  [ -f "$f" ] || continue
  if ! out=$(gzip -dc "$f" | LC_ALL=C.UTF-8 groff -man -ww -z 2>&1) || [ -n "$out" ]; then
    bad "$page.1: $out"
  fi
  gzip -dc "$f" | grep -q "@VERSION@" && bad "$page.1 still holds the version placeholder"
  gzip -dc "$f" | grep -q "Twinsift $version" || bad "$page.1 does not name version $version"
done

[ $fail -eq 0 ] && echo "install layout: all checks passed"
exit $fail
