#!/bin/sh
# cpack -G DEB, in a directory of its own, makes a package whose control
# fields are right, whose Depends was computed from the binary, which holds
# the stripped program, its gzipped manual page, the copyright and the
# changelog, whose program runs, and on which lintian (when it is installed)
# reports no error.
# Usage: debian_package.sh BUILD_DIR VERSION SUMMARY MAINTAINER
set -eu
build=$1
version=$2
summary=$3
maintainer=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The manifest of an earlier `cmake --install` is that install's, and stays.
manifest_before=$(cat "$build/install_manifest.txt" 2>/dev/null || true)
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log"
    exit 1
fi
if grep -q -i 'warning' "$tmp/cpack.log"; then
    cat "$tmp/cpack.log"
    exit 1
fi
manifest_after=$(cat "$build/install_manifest.txt" 2>/dev/null || true)
[ "$manifest_after" = "$manifest_before" ] ||
    { echo "cpack rewrote install_manifest.txt:"; printf '%s\n' "$manifest_after"; exit 1; }
set -- "$tmp"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "not one .deb:" "$@"; cat "$tmp/cpack.log"; exit 1; }
deb=$1

failed=0
expect() {
    got=$(dpkg-deb -f "$deb" "$1")
    [ "$got" = "$2" ] || { printf '%s: "%s", expected "%s"\n' "$1" "$got" "$2"; failed=1; }
}
expect Package druvo
expect Version "$version"
expect Maintainer "$maintainer"
expect Section comm
expect Architecture "$(dpkg --print-architecture)"
description=$(dpkg-deb -f "$deb" Description)
[ "$(printf '%s\n' "$description" | head -n 1)" = "$summary" ] ||
    { printf 'Description begins "%s"\n' "$(printf '%s\n' "$description" | head -n 1)"; failed=1; }
[ "$(printf '%s\n' "$description" | wc -l)" -gt 1 ] || { echo "Description has no long text"; failed=1; }
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6; do
    printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ //' | grep -q "^$lib (>= [^)]*)$" ||
        { printf 'Depends "%s" lacks %s with a version\n' "$depends" "$lib"; failed=1; }
done

contents=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
expected='./usr/bin/druvo
./usr/share/doc/druvo/changelog.gz
./usr/share/doc/druvo/copyright
./usr/share/man/man1/druvo.1.gz'
[ "$contents" = "$expected" ] || { printf 'contents:\n%s\n' "$contents"; failed=1; }
[ "$failed" -eq 0 ] || exit 1

dpkg-deb -x "$deb" "$tmp/root"
doc=$tmp/root/usr/share/doc/druvo
file -b "$tmp/root/usr/bin/druvo" | grep -q ', stripped' || { echo "usr/bin/druvo is not stripped"; failed=1; }
grep -q '^Permission is hereby granted, free of charge' "$doc/copyright" || { echo "copyright: no MIT licence"; failed=1; }
first=$(gzip -dc "$doc/changelog.gz" | head -n 1)
[ "$first" = "druvo ($version) unstable; urgency=medium" ] || { printf 'changelog begins "%s"\n' "$first"; failed=1; }
gzip -dc "$doc/changelog.gz" | grep -qF -- " -- $maintainer  " || { echo "changelog: not signed by $maintainer"; failed=1; }
gzip -t "$tmp/root/usr/share/man/man1/druvo.1.gz" || failed=1
[ "$failed" -eq 0 ] || exit 1

if command -v lintian >/dev/null 2>&1; then
    if ! lintian --fail-on error "$deb" >"$tmp/lintian" 2>&1; then
        echo "lintian $(basename "$deb"):"
        cat "$tmp/lintian"
        exit 1
    fi
    tags=$(grep -c '^[EWI]: ' "$tmp/lintian" || true)
    echo "lintian: no error ($tags other tags)"
else
    echo "lintian is not installed: the package was not checked by it"
fi

# The packaged, stripped program still runs: with no names it gives the usage.
status=0
(cd "$tmp" && DRUVO_CONSOLE=raw "$tmp/root/usr/bin/druvo" >"$tmp/usage") || status=$?
[ "$status" -eq 3 ] && grep -qxF 'Require Name to be scanned for as parameter' "$tmp/usage" ||
    { echo "the packaged druvo ran with exit code $status:"; cat "$tmp/usage"; exit 1; }
echo "$(basename "$deb"): Depends: $depends"
