#!/bin/sh
# contrib/after-toss, run as cron runs it (sh, PATH=/usr/bin:/bin, no other
# environment but its settings), with the druvo that `cmake --install` put
# into a DESTDIR and a tosser of the test's own, on a board with DOS paths and
# on a Husky board read through its fidoconfig. Each step runs the script
# once on what the steps before it left.
# Usage: after_toss.sh BUILD_DIR DRUVO_MKBOARD contrib/after-toss
set -eu
build=$1
mkboard=$2
script=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if ! DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr/local >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log"
    exit 1
fi
[ -x "$tmp/root/usr/local/bin/druvo" ] || { echo "no usr/local/bin/druvo in the DESTDIR"; exit 1; }

# The tosser: logs what $T/inbound holds (then empties it) into $LOG, its
# toss log, or fails when $T/fail exists; it notes the PATH, directory and
# FIDOCONFIG it ran with.
mkdir "$tmp/bin"
cat >"$tmp/bin/toss" <<'EOF'
#!/bin/sh
printf '%s\n' "$PATH" >"$T/tosser-path"
pwd >"$T/tosser-dir"
printf '%s\n' "${FIDOCONFIG-unset}" >"$T/tosser-fidoconfig"
[ ! -e "$T/fail" ] || { echo "toss: bad packet 0000abcd.pkt"; exit 2; }
if [ -s "$T/inbound" ]; then cat "$T/inbound" >>"$LOG"; : >"$T/inbound"; fi
EOF
# druvo as installed, while another toss logs what $T/during-scan holds.
cat >"$tmp/bin/druvo-during-toss" <<'EOF'
#!/bin/sh
if [ -s "$T/during-scan" ]; then cat "$T/during-scan" >>"$LOG"; : >"$T/during-scan"; fi
exec "$T/root/usr/local/bin/druvo" "$@"
EOF
chmod +x "$tmp/bin/toss" "$tmp/bin/druvo-during-toss"

what=
fail() {
    printf 'step "%s": %s\n' "$what" "$1"
    printf -- '-- exit code %s; standard output:\n' "$status"
    cat "$tmp/out"
    echo "-- standard error:"
    cat "$tmp/err"
    exit 1
}
# run SETTING=VALUE...: the script as cron runs it, with the board's settings
# and those given.
run() {
    status=0
    env -i PATH=/usr/bin:/bin SHELL=/bin/sh HOME="$tmp" LOGNAME=bbs T="$tmp" \
        LOG="$log" TOSSER="$tmp/bin/toss" DRUVO="$tmp/bin/druvo-during-toss" $board "$@" \
        sh "$script" >"$tmp/out" 2>"$tmp/err" || status=$?
}
expect_status() { [ "$status" -eq "$1" ] || fail "exit code $status, expected $1"; }
expect_quiet() { [ ! -s "$tmp/out" ] && [ ! -s "$tmp/err" ] || fail "not quiet"; }
first_err_line() { [ "$(head -n 1 "$tmp/err")" = "$1" ] || fail "standard error does not start with: $1"; }
err_line() { grep -qxF -- "$1" "$tmp/err" || fail "no line on standard error: $1"; }
out_line() { grep -qxF -- "$1" "$tmp/out" || fail "no line on standard output: $1"; }
# file_is FILE TEXT: FILE holds TEXT, as printf's format gives it.
file_is() {
    [ -f "$1" ] || fail "no $1"
    printf "$2" | cmp -s - "$1" || fail "$1 holds $(od -An -c "$1" | tr -s ' ')"
}
absent() { for f; do [ ! -e "$f" ] || fail "$f is there"; done; }
# holds FILE NAME...: the message FILE names each NAME as a sender.
holds() {
    f=$1
    shift
    for n; do grep -aqF "$n" "$f" || fail "$f does not name $n"; done
}
lacks() {
    f=$1
    shift
    for n; do ! grep -aqF "$n" "$f" || fail "$f names $n"; done
}

# A board with DOS paths on drive C:, its toss log in SQUISH.
b=$tmp/dos
"$mkboard" "$b" >/dev/null
mkdir "$b/SQUISH"
log=$b/SQUISH/ECHOTOSS.LOG
net=$b/MSG/NETMAIL
board="BOARD=$b TOSS_LOG=$log DRUVO_DRIVE_C=$b NET_AREA=/n:C:\\MSG\\NETMAIL"

what="a clean run is quiet and removes the work log"
printf 'LOCAL\r\nECHO\r\n' >"$tmp/inbound"
run
expect_status 0
expect_quiet
absent "$log" "$log.druvo" "$log.druvo-new" "$log.druvo-tmp"
holds "$net/1.msg" "Ann Lee" "Carol King" "Eve Stone"
lacks "$net/1.msg" "Kurt Lowe"
[ "$(cat "$tmp/tosser-path")" = /usr/local/bin:/usr/bin:/bin ] || fail "the tosser ran with PATH=$(cat "$tmp/tosser-path")"
[ "$(cat "$tmp/tosser-dir")" = "$b" ] || fail "the tosser ran in $(cat "$tmp/tosser-dir")"
[ "$(cat "$tmp/tosser-fidoconfig")" = unset ] || fail "FIDOCONFIG was set for the tosser"

what="nothing tossed: quiet, nothing stored"
run
expect_status 0
expect_quiet
absent "$net/2.msg" "$log.druvo"

what="the same areas again: nothing new since the last summary, quiet"
printf 'LOCAL\r\nECHO\r\n' >"$tmp/inbound"
run
expect_status 0
expect_quiet
absent "$net/2.msg" "$log" "$log.druvo"

what="a warning: both streams shown, the work log kept, the tags logged during the scan kept"
printf 'LINUX\nNOSUCH\n' >"$tmp/inbound"
printf 'FIDONEWS\r\n' >"$tmp/during-scan"
run
expect_status 1
first_err_line "after-toss: druvo gave warnings; the next run scans the areas of $log.druvo again"
err_line "druvo: warning: no area carries the tag NOSUCH of the toss log"
out_line 'Scanning JAM   : C:\MSG\JAM\LINUX'
out_line 'Message stored in C:\MSG\NETMAIL\2.msg'
# DRUVO_CONSOLE=utf8: the banner's box in UTF-8, not in CP437 bytes.
grep -q '^╔═*╗$' "$tmp/out" || fail "the banner is not in UTF-8"
file_is "$log.druvo" 'LINUX\nNOSUCH\n'
file_is "$log" 'FIDONEWS\r\n'
holds "$net/2.msg" "Kurt Lowe"

what="a failure: shown, the work log kept, with the new log's tags that it lacked"
mv "$b/AREAS.BBS" "$tmp/AREAS.BBS"
printf 'linux\r\n\032' >"$tmp/inbound"
run
expect_status 1
first_err_line "after-toss: druvo ended with exit code 3; the next run scans the areas of $log.druvo again"
out_line "Cannot open AREAS.BBS file"
file_is "$log.druvo" 'LINUX\nNOSUCH\nFIDONEWS\n'
absent "$log" "$log.druvo-new" "$log.druvo-tmp" "$net/3.msg"

what="mended: the kept areas and a log taken by a run that stopped are scanned"
# The area list now carries NOSUCH (the directory of ECHO under that tag).
cp "$tmp/AREAS.BBS" "$b/AREAS.BBS"
printf 'C:\\MSG\\ECHO NOSUCH\r\n' >>"$b/AREAS.BBS"
printf 'LOCAL\r\n' >"$log.druvo-new"
run
expect_status 0
expect_quiet
absent "$log" "$log.druvo" "$log.druvo-new" "$log.druvo-tmp"
holds "$net/3.msg" "Kurt Lowe" "Gina Wolf" "Eve Stone" "Ann Lee"

if command -v flock >/dev/null 2>&1; then
    what="a run while another holds the lock is skipped"
    printf 'LOCAL\r\n' >"$tmp/inbound"
    exec 8>>"$log.druvo-lock"
    flock -n 8
    run
    exec 8>&-
    expect_status 0
    [ ! -s "$tmp/out" ] || fail "output on standard output"
    file_is "$tmp/err" "after-toss: an earlier run still holds $log.druvo-lock: this one is skipped\n"
    file_is "$tmp/inbound" 'LOCAL\r\n'
    absent "$log" "$log.druvo"
else
    echo "flock is not installed: the lock is not tried"
fi

what="a failed toss: its output shown, nothing handed over or scanned"
printf 'LOCAL\r\n' >"$tmp/inbound"
printf 'ECHO\r\n' >"$log"
: >"$tmp/fail"
run
rm "$tmp/fail"
expect_status 1
first_err_line "after-toss: the tosser ($tmp/bin/toss) ended with exit code 2; nothing was scanned"
file_is "$tmp/out" 'toss: bad packet 0000abcd.pkt\n'
file_is "$log" 'ECHO\r\n'
absent "$log.druvo" "$net/4.msg"

what="no druvo where cron and cmake --install look"
run DRUVO=druvo-not-installed
expect_status 1
file_is "$tmp/err" "after-toss: no druvo-not-installed in /usr/local/bin:/usr/bin:/bin: set DRUVO to its path\n"
file_is "$log" 'ECHO\r\n'

if [ "$(id -u)" -eq 0 ]; then
    what="root, in a board that is not root's: refused before the toss"
    rm "$tmp/tosser-path"
    chown 12345 "$b"
    run
    chown 0 "$b"
    expect_status 1
    file_is "$tmp/err" "after-toss: $b is not root's: run this as the board's user\n"
    absent "$tmp/tosser-path" "$log.druvo"
else
    echo "not root: the refusal of root is not tried"
fi

# A Husky board: native paths, the areas and the ImportLog in its fidoconfig
# (fido/config and the file it includes), no AREAS.BBS. Its ImportLog names
# FIDONEWS and LINUX already.
h=$tmp/husky
"$mkboard" --native "$h" >/dev/null
rm "$h/AREAS.BBS"
log=$h/fido/import.log
net=$h/MSG/NETMAIL
# Its settings written into a copy of the script, as a sysop writes them.
sed -e "s|^setting BOARD .*|setting BOARD '$h'|" \
    -e "s|^setting NET_AREA .*|setting NET_AREA '/n:$net'|" \
    -e "s|^setting TOSS_LOG .*|setting TOSS_LOG '$log'|" \
    -e "s|^setting FIDOCONFIG .*|setting FIDOCONFIG '$h/fido/config'|" "$script" >"$tmp/after-toss"
script=$tmp/after-toss
board=

what="husky: the areas of the fidoconfig, the ImportLog handed over, a tag that it names twice counted once"
printf 'LOCAL\nLINUX\n' >"$tmp/inbound"
printf 'ECHO\n' >"$tmp/during-scan"
run
expect_status 0
expect_quiet
holds "$net/1.msg" "Ann Lee" "Kurt Lowe" "Gina Wolf"
lacks "$net/1.msg" "Eve Stone"
file_is "$log" 'ECHO\n'
absent "$log.druvo"
[ "$(cat "$tmp/tosser-fidoconfig")" = "$h/fido/config" ] || fail "the tosser ran with FIDOCONFIG=$(cat "$tmp/tosser-fidoconfig")"

what="husky: the tags logged during the last scan, with an area that two tosses logged"
printf 'LINUX\nLINUX\n' >"$tmp/inbound"
run
expect_status 0
expect_quiet
holds "$net/2.msg" "Eve Stone" "Kurt Lowe"
lacks "$net/2.msg" "Ann Lee"
absent "$log" "$log.druvo"

echo "after-toss: quiet when all went well; warnings and failures shown, their toss log kept; the tags logged meanwhile kept"
