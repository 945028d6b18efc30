#!/bin/sh
# Every line that the program can print about a failure stands in the
# DIAGNOSTICS of the manual page, and every coded line there is one that the
# program prints. The program's lines come from the tables that name them,
# as the tool given prints them.
# Usage: man_page_lines.sh druvo.1 PRINT_LINES_TOOL
set -eu
page=$1
tool=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A wide line, so that no line of the page is broken; single spaces.
groff -man -Tascii -P-cbou -rLL=300n "$page" 2>/dev/null | tr -s ' ' >"$tmp/page"

"$tool" >"$tmp/lines"
grep -E '^Error ?#?[A-Z]+[0-9]+:' "$tmp/lines" | sort -u >"$tmp/coded"
grep -vE '^Error ?#?[A-Z]+[0-9]+:' "$tmp/lines" >"$tmp/plain"
if [ "$(wc -l <"$tmp/coded")" -lt 40 ]; then
    echo "the tables name only $(wc -l <"$tmp/coded") coded lines"
    exit 1
fi

failed=0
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
