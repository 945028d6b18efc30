#!/bin/sh
# Every line that the program can print about a failure stands in the
# DIAGNOSTICS of the manual page, and every coded line there is one that the
# program prints.
# Usage: man_page_lines.sh druvo.1 SOURCE_DIR
set -eu
page=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A wide line, so that no line of the page is broken; single spaces.
groff -man -Tascii -P-cbou -rLL=300n "$page" 2>/dev/null | tr -s ' ' >"$tmp/page"

grep -rhoE '"(Error ?#?[A-Z]+[0-9]+:[^"]*)"' "$src" | tr -d '"' | sort -u >"$tmp/coded"
if [ "$(wc -l <"$tmp/coded")" -lt 40 ]; then
    echo "found only $(wc -l <"$tmp/coded") coded lines in $src"
    exit 1
fi

# The lines without a code, each printed by the program (not only named in
# a comment).
cat >"$tmp/plain" <<'LINES'
Require Name to be scanned for as parameter
DRUVO <first_name> <last_name> [/n[$]:path to net area] [/f:echotoss.log]
Cannot open AREAS.BBS file
Could not find echotoss log file
DRUVO assumes that no mail has been TOSSED
OVERUN
Could not open LASTREAD read file
Message stored in
Repaired an unfinished append in
druvo: warning: 
: has no mapping (DRUVO_DRIVE_
no area of AREAS.BBS was found
LINES

failed=0
while IFS= read -r line; do
    grep -rhF -- "\"$line" "$src" | grep -qv '^[[:space:]]*//' || { printf 'not printed by the program any more: %s\n' "$line"; failed=1; }
done <"$tmp/plain"
cat "$tmp/coded" "$tmp/plain" | while IFS= read -r line; do
    grep -qF -- "$line" "$tmp/page" || { printf 'missing from the manual page: %s\n' "$line"; exit 1; }
done || failed=1

# The coded lines of the page, each a tag of its own.
grep -oE '^ ?Error ?#?[A-Z]+[0-9]+: .*' "$tmp/page" | sed 's/^ //' | sort -u >"$tmp/documented"
if ! comm -23 "$tmp/documented" "$tmp/coded" >"$tmp/stale" || [ -s "$tmp/stale" ]; then
    echo "in the manual page but not printed by the program:"
    cat "$tmp/stale"
    failed=1
fi
[ "$failed" -eq 0 ] || exit 1
echo "$(wc -l <"$tmp/coded") coded and $(wc -l <"$tmp/plain") other lines documented"
