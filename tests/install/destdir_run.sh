#!/bin/sh
# cmake --install into a DESTDIR puts exactly the stripped program, its
# gzipped manual page, the copyright and the changelog under /usr, and the
# installed program scans the sample board and stores its summary.
# Usage: destdir_run.sh BUILD_DIR DRUVO_MKBOARD druvo.1
set -eu
build=$1
mkboard=$2
page=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if ! DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log"
    exit 1
fi
installed=$(cd "$tmp/root" && find . ! -type d | sort)
expected='./usr/bin/druvo
./usr/share/doc/druvo/changelog.gz
./usr/share/doc/druvo/copyright
./usr/share/man/man1/druvo.1.gz'
if [ "$installed" != "$expected" ]; then
    printf 'installed:\n%s\nexpected:\n%s\n' "$installed" "$expected"
    exit 1
fi
gzip -dc "$tmp/root/usr/share/man/man1/druvo.1.gz" | cmp "$page" -
[ -x "$tmp/root/usr/bin/druvo" ] || { echo "usr/bin/druvo is not executable"; exit 1; }
file -b "$tmp/root/usr/bin/druvo" | grep -q ', stripped' || { echo "usr/bin/druvo is not stripped"; exit 1; }

"$mkboard" "$tmp/board"
cd "$tmp/board"
status=0
DRUVO_DRIVE_C="$tmp/board" DRUVO_CONSOLE=raw "$tmp/root/usr/bin/druvo" John Smith '/n:C:\MSG\NETMAIL' \
    >"$tmp/out" 2>"$tmp/err" || status=$?
fail() {
    printf '%s\n' "$1"
    cat "$tmp/out" "$tmp/err"
    exit 1
}
[ "$status" -eq 10 ] || fail "exit code $status, not 10"
[ ! -s "$tmp/err" ] || fail "output on standard error"
[ -f MSG/NETMAIL/1.msg ] || fail "no MSG/NETMAIL/1.msg"
grep -qxF 'Message stored in C:\MSG\NETMAIL\1.msg' "$tmp/out" || fail "no 'Message stored in' line"
[ "$(grep -c '^Message #' "$tmp/out")" -eq 7 ] || fail "not the 7 messages of the sample board"
[ "$(head -c 10 MSG/NETMAIL/1.msg)" = "DRUVO 2.02" ] || fail "1.msg is not from DRUVO 2.02"
echo "installed druvo and druvo.1; the installed druvo stored MSG/NETMAIL/1.msg"
