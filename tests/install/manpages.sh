#!/usr/bin/env bash
# The manual pages and the programs' --help must describe the same command line: the same long
# options, the options of the usage line in the synopsis, and the same exit statuses.
# Arguments: folder of the built manual pages, the window program, the terminal program.
set -uo pipefail
mandir="$1"
shift
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }

# The long options of an OPTIONS section: the first word of each tag line after .TP, with
# roff's escaped hyphens turned back ("--" alone, the end of options, is not an option).
man_options() {
  awk '/^\.SH /{sec=$0} sec==".SH OPTIONS" && prev==".TP"{print} {prev=$0}' "$1" |
    sed 's/\\-/-/g' | grep -o -- '--[a-z][a-z-]*' | sort -u
}
# The man page as plain text, one long line per paragraph.
man_text() { LC_ALL=C groff -man -Tascii -P-cbou -rLL=300n "$1" 2>/dev/null | sed 's/  */ /g'; }

for program in "$@"; do
  name=$(basename "$program")
  page="$mandir/$name.1"
  [ -f "$page" ] || { bad "no manual page for $name"; continue; }
  help=$("$program" --help) || { bad "$name --help failed"; continue; }

  help_opts=$(printf '%s\n' "$help" | grep -E '^  +--' | awk '{print $1}' | sort -u)
  diff <(echo "$help_opts") <(man_options "$page") >/dev/null \
    || bad "$name: --help lists [$(echo $help_opts)] but the manual page [$(man_options "$page" | tr '\n' ' ')]"

  synopsis=$(man_text "$page" | sed -n '/^SYNOPSIS/,/^DESCRIPTION/p')
  usage=$(printf '%s\n' "$help" | sed -n 's/^Usage: //p')
  for opt in $(printf '%s\n' "$usage" | grep -o -- '--[a-z][a-z-]*'); do
    printf '%s\n' "$synopsis" | grep -q -- "$opt" || bad "$name: $opt of the usage line is not in the synopsis"
  done
  first=$(printf '%s\n' "$synopsis" | sed -n '2p' | sed 's/^ *//')
  [ "$first" = "$usage" ] || bad "$name: synopsis '$first' differs from usage '$usage'"

  if printf '%s\n' "$help" | grep -q 'Exit status:'; then
    help_codes=$(printf '%s\n' "$help" | sed -n '/Exit status:/,$p' | grep -oE '\b[0-9]+ (when|on|after)' |
      awk '{print $1}' | sort -n | tr '\n' ' ')
    man_codes=$(awk '/^\.SH /{sec=$0} sec==".SH EXIT STATUS" && prev==".TP"{print} {prev=$0}' "$page" |
      grep -oE '[0-9]+' | sort -n | tr '\n' ' ')
    [ -n "$help_codes" ] && [ "$help_codes" = "$man_codes" ] \
      || bad "$name: exit statuses in --help [$help_codes] and in the manual page [$man_codes] differ"
  fi
done
[ $fail -eq 0 ] && echo "manual pages agree with --help"
exit $fail
