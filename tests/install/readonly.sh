#!/usr/bin/env bash
# An installation in a folder the user cannot write (as under /usr/bin): the window must keep
# its files in the per-user folder and say so with the one notice, and with nothing else: no
# message box, nothing on stdout or stderr, nothing left in the program folder. Run as root, the
# program is started as the unprivileged user 65534, for whom the folder is not writable.
# Checked with $XDG_DATA_HOME set and with only $HOME, on a private X server as on a desktop
# (the offscreen platform prints notes of its own on stderr).
# Arguments: cmake, build folder.
set -uo pipefail
cmake_cmd="$1" build="$2"
here="$(cd "$(dirname "$0")" && pwd)"
tmp=$(mktemp -d /tmp/twinsift-readonly-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }

if ! DESTDIR="$tmp/root" "$cmake_cmd" --install "$build" --prefix /usr >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  exit 1
fi
bindir="$tmp/root/usr/bin"
cp "$here/lsan.supp" "$tmp/lsan.supp" # where the unprivileged user can read it
chmod 555 "$bindir"

command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is missing (Debian package xvfb)" >&2; exit 1; }
Xvfb -displayfd 3 -ac -nolisten tcp -screen 0 1280x1024x24 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
for i in $(seq 1 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$tmp/xvfb.log")" >&2; exit 1; }
display=":$(head -n1 "$tmp/display")"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || { echo "FAIL: setpriv is missing (Debian package util-linux)" >&2; exit 1; }
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi

# Starts the window, waits for its daily log to show the notice, closes it the way logging out
# does (SIGTERM), and checks what it left. $1: label; $2: XDG_DATA_HOME or "" for none.
run_case() {
  local label="$1" xdg="$2" home="$tmp/home-$1"
  mkdir -p "$home/run"
  chmod 700 "$home/run"
  local data="$home/.local/share/twinsift/"
  local env=(HOME="$home" XDG_RUNTIME_DIR="$home/run" DISPLAY="$display" PATH=/usr/bin:/bin LANG=C.UTF-8)
  if [ -n "$xdg" ]; then
    env+=(XDG_DATA_HOME="$xdg")
    data="$xdg/twinsift/"
  fi
  for v in ASAN_OPTIONS UBSAN_OPTIONS; do
    [ -n "${!v:-}" ] && env+=("$v=${!v}")
  done
  # In a sanitizer build: leaks of system libraries are not ours to report.
  env+=("LSAN_OPTIONS=suppressions=$tmp/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}")
  [ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$home"

  env -i "${env[@]}" "${as_user[@]}" "$bindir/twinsift" >"$tmp/$label.out" 2>"$tmp/$label.err" &
  local pid=$! notice="" i
  for i in $(seq 1 300); do
    notice=$(cat "$data"twinsift_*.log 2>/dev/null | grep -a "App folder is read-only") && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  local rc=$?

  [ "$rc" -eq 0 ] || bad "$label: the window ended with status $rc"
  local expected="  App folder is read-only - using $data for settings/session/logs instead."
  [ "$(printf '%s\n' "$notice" | tr -d '\r' | cut -c9-)" = "$expected" ] \
    || bad "$label: notice is '$notice', expected '<time>$expected'"
  [ -s "$tmp/$label.err" ] && bad "$label: stderr: $(cat "$tmp/$label.err")"
  [ -s "$tmp/$label.out" ] && bad "$label: stdout: $(cat "$tmp/$label.out")"
  grep -aq '\[Dialog\]\|\[Confirm\]' "$data"twinsift_*.log 2>/dev/null \
    && bad "$label: a message box was shown: $(grep -a '\[Dialog\]\|\[Confirm\]' "$data"twinsift_*.log)"
  [ -f "${data}twinsift.ini" ] || bad "$label: no settings were saved in $data"
  ls -A "$data" | grep -q '~tswtest' && bad "$label: a write probe was left in $data"
  [ "$(ls -A "$bindir" | sort | tr '\n' ' ')" = "twinsift twinsift-cli " ] \
    || bad "$label: the program folder now holds: $(ls -A "$bindir" | tr '\n' ' ')"
}

run_case xdg "$tmp/home-xdg/data"
run_case home ""

[ $fail -eq 0 ] && echo "unwritable program folder: per-user folder used, only the notice shown"
exit $fail
