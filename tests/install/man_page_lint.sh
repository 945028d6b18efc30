#!/bin/sh
# The manual page formats without a single warning, and man(1) shows it
# without complaint in a plain and in a UTF-8 locale.
# Usage: man_page_lint.sh druvo.1
set -eu
page=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if ! groff -man -ww -z "$page" >"$tmp/lint" 2>&1 || [ -s "$tmp/lint" ]; then
    echo "groff -man -ww -z $page:"
    cat "$tmp/lint"
    exit 1
fi

for locale in C C.UTF-8; do
    if ! LC_ALL=$locale MANPAGER=cat PAGER=cat MANWIDTH=80 man -l "$page" >"$tmp/out" 2>"$tmp/err" ||
        [ -s "$tmp/err" ]; then
        echo "man -l $page under LC_ALL=$locale:"
        cat "$tmp/err"
        exit 1
    fi
    head -n 1 "$tmp/out" | grep -q '^DRUVO(1) ' || { echo "no DRUVO(1) heading under $locale"; exit 1; }
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' ENVIRONMENT FILES LOCKING DIAGNOSTICS EXAMPLES; do
        grep -qx "$section" "$tmp/out" || { echo "no section $section under $locale"; exit 1; }
    done
done
echo "druvo.1: no warning; man -l shows it"
