#!/bin/sh
# systemd-analyze verify finds nothing to say about the units of contrib/:
# the service and its timer, and the drop-in, in the unit of a tosser. The
# units are installed below a directory of the test's own, their paths moved
# there, with the script where the service runs it and the manual page that
# it names. Without systemd-analyze the test is skipped (exit code 77).
# Usage: after_toss_units.sh CONTRIB_DIR druvo.1
set -eu
contrib=$1
page=$2
command -v systemd-analyze >/dev/null 2>&1 ||
    { echo "systemd-analyze is not installed: the units are not verified"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

mkdir -p "$tmp/srv/bbs/bin" "$tmp/system/fido-toss.service.d" "$tmp/man/man1"
cp "$contrib/after-toss" "$tmp/srv/bbs/bin/after-toss"
chmod 755 "$tmp/srv/bbs/bin/after-toss"
gzip -c "$page" >"$tmp/man/man1/druvo.1.gz"
for unit in druvo-after-toss.service druvo-after-toss.timer; do
    sed "s|=/srv/bbs/|=$tmp/srv/bbs/|" "$contrib/$unit" >"$tmp/system/$unit"
done
grep -qx "ExecStart=$tmp/srv/bbs/bin/after-toss" "$tmp/system/druvo-after-toss.service" ||
    { echo "the service does not run /srv/bbs/bin/after-toss"; exit 1; }
cp "$contrib/druvo-after-toss.conf" "$tmp/system/fido-toss.service.d/druvo.conf"
cat >"$tmp/system/fido-toss.service" <<'UNIT'
[Unit]
Description=A tosser's unit
[Service]
Type=oneshot
ExecStart=/bin/true
UNIT

status=0
MANPATH=$tmp/man systemd-analyze verify "$tmp/system/druvo-after-toss.service" \
    "$tmp/system/druvo-after-toss.timer" "$tmp/system/fido-toss.service" >"$tmp/out" 2>&1 || status=$?
if [ "$status" -ne 0 ] || [ -s "$tmp/out" ]; then
    echo "systemd-analyze verify, exit code $status:"
    cat "$tmp/out"
    exit 1
fi
echo "systemd-analyze verify: nothing to say about the service, the timer and the drop-in"
