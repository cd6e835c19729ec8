#!/usr/bin/env bash
# The Debian package as a site gets it: built by CPack from the build tree,
# unpacked into a scratch root (no installation on this machine), its layout
# checked, and its programs started from there: zvtool --version, zvtool on
# the site's database through site.ini, and zv offscreen up to its
# single-instance lock.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
WORK=$(mktemp -d)
ZV_PID=
cleanup() {
  if [ -n "$ZV_PID" ]; then kill "$ZV_PID" 2>/dev/null || true; wait "$ZV_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$BUILD" && cpack -G DEB -B "$WORK/out" >"$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log" >&2; fail "cpack"; }
DEB=$(ls "$WORK"/out/zv_*.deb)
dpkg-deb -f "$DEB" Package | grep -qx zv || fail "package name"
dpkg-deb -f "$DEB" Depends | grep -q libqt6 || fail "no Qt in Depends: $(dpkg-deb -f "$DEB" Depends)"
dpkg-deb -f "$DEB" Suggests | grep -q postgresql-client || fail "no postgresql-client in Suggests: $(dpkg-deb -f "$DEB" Suggests)"
dpkg-deb -x "$DEB" "$WORK/root"
dpkg-deb -e "$DEB" "$WORK/control"
R="$WORK/root"

# Layout: programs in /usr, the site's files never there.
for f in usr/lib/zv/zv usr/lib/zv/zvtool usr/share/zv/zv-demo usr/share/zv/run-demo.sh; do
  [ -x "$R/$f" ] || fail "missing program $f"
done
[ "$(readlink "$R/usr/bin/zv")" = ../lib/zv/zv ] || fail "usr/bin/zv"
[ "$(readlink "$R/usr/bin/zvtool")" = ../lib/zv/zvtool ] || fail "usr/bin/zvtool"
[ "$(readlink "$R/usr/lib/zv/site.ini")" = /etc/zv/site.ini ] || fail "site.ini link"
grep -qx 'Dir=/var/lib/zv' "$R/etc/zv/site.ini" || fail "site directory"
grep -qx /etc/zv/site.ini "$WORK/control/conffiles" || fail "site.ini is no conffile"
for f in usr/share/applications/zv.desktop usr/share/icons/hicolor/scalable/apps/zv.svg \
         usr/lib/systemd/system/zv-backup.service usr/lib/systemd/system/zv-backup.timer; do
  [ -f "$R/$f" ] || fail "missing $f"
done
grep -q 'ExecStart=/usr/lib/zv/zvtool db backup' "$R/usr/lib/systemd/system/zv-backup.service" || fail "backup unit"
grep -q 'zv-backup.timer' "$WORK/control/postinst" || fail "timer not enabled by postinst"
grep -q 'addgroup --system zv' "$WORK/control/postinst" || fail "group not made by postinst"
if find "$R/usr" \( -name belvor.ini -o -name aliases.ini -o -name 'zv.db*' \) | grep -q .; then
  fail "site files under /usr"
fi

# The programs from the package.
ZVTOOL="$R/usr/lib/zv/zvtool"
out=$("$ZVTOOL" --version) || fail "zvtool --version exit"
[[ "$out" == "zvtool "[0-9]* ]] || fail "zvtool --version printed: $out"

# A site of its own: the link to /etc/zv/site.ini replaced by a file naming it.
SITE="$WORK/site"
rm "$R/usr/lib/zv/site.ini"
printf '[Site]\nDir=%s\n' "$SITE" > "$R/usr/lib/zv/site.ini"
"$ZVTOOL" db init "$SITE/db" >/dev/null || fail "db init"
"$ZVTOOL" replay --list >/dev/null || fail "zvtool does not find the site's database"
"$ZVTOOL" db backup >/dev/null || fail "db backup of the site"
ls "$SITE"/backup/zv-*.db >/dev/null 2>&1 || fail "the backup is not in the site's folder"

# The workstation starts offscreen and takes the machine's single-instance lock.
LOCK=/tmp/MyMap.lock
QT_QPA_PLATFORM=offscreen "$R/usr/lib/zv/zv" >/dev/null 2>&1 &
ZV_PID=$!
for _ in $(seq 300); do
  if [ -f "$LOCK" ] && [ "$(head -n1 "$LOCK" 2>/dev/null)" = "$ZV_PID" ]; then
    echo "package ok: $(basename "$DEB")"
    exit 0
  fi
  kill -0 "$ZV_PID" 2>/dev/null || fail "zv ended at its start"
  sleep 0.1
done
fail "zv did not take its lock within 30 s"
