#!/bin/sh
# The README and the manual page show the unit files of contrib/ as they are,
# and name every setting of contrib/after-toss.
# Usage: recipes_in_docs.sh CONTRIB_DIR README.md druvo.1
set -eu
contrib=$1
readme=$2
page=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The page as man shows it, each line without its indent.
groff -man -Tascii -P-cbou -rLL=300n "$page" 2>/dev/null | sed 's/^ *//' >"$tmp/page"

failed=0
for unit in druvo-after-toss.service druvo-after-toss.timer druvo-after-toss.conf; do
    file=$contrib/$unit
    # The README's fenced block that starts with the file's first line.
    awk -v first="$(head -n 1 "$file")" '
        /^```/ { if (found) exit; inside = !inside; start = inside; next }
        inside && start { start = 0; if ($0 == first) found = 1 }
        found { print }' "$readme" >"$tmp/block"
    cmp -s "$file" "$tmp/block" ||
        { echo "README.md does not show $unit as it is:"; diff "$file" "$tmp/block" || true; failed=1; }
    sed 's/^ *//' "$file" >"$tmp/unit"
    lines=$(wc -l <"$tmp/unit")
    # Where the page shows the file's first line, the file follows whole.
    at=$(grep -nxF -- "$(head -n 1 "$tmp/unit")" "$tmp/page" | head -n 1 | cut -d: -f1)
    if [ -z "$at" ] || ! sed -n "$at,$((at + lines - 1))p" "$tmp/page" | cmp -s "$tmp/unit" -; then
        echo "druvo.1 does not show $unit as it is"
        failed=1
    fi
done

for name in $(sed -n 's/^setting \([A-Z_]*\) .*/\1/p' "$contrib/after-toss"); do
    grep -qF "\`$name\`" "$readme" || { echo "README.md does not name the setting $name"; failed=1; }
    grep -qw -- "$name" "$tmp/page" || { echo "druvo.1 does not name the setting $name"; failed=1; }
done
[ "$failed" -eq 0 ] || exit 1
echo "README.md and druvo.1 show the units of contrib/ and name every setting of after-toss"
