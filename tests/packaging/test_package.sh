#!/usr/bin/env bash
# The Debian package as a site gets it: built by CPack from the build tree,
# checked by lintian (no error), unpacked into a scratch root (no
# installation on this machine), its layout, documentation, manual pages and
# hardening checked, and its programs started from there: zvtool --version,
# zvtool on the site's database through site.ini, and zv offscreen (without
# XDG_RUNTIME_DIR, as from a service or su) up to its single-instance lock.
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
# The fonts of the report and the waybill, the shell of the guides' recipes.
for dep in fonts-dejavu-core sqlite3; do
  dpkg-deb -f "$DEB" Depends | tr ',' '\n' | sed 's/^ *//' | grep -qx "$dep" \
    || fail "no $dep in Depends: $(dpkg-deb -f "$DEB" Depends)"
done

# The package's checker: no error (warnings and notes are shown).
command -v lintian >/dev/null || fail "lintian is missing: run scripts/setup.sh"
lintian --no-tag-display-limit "$DEB" >"$WORK/lintian.txt" 2>&1 || true
if grep -q '^E: ' "$WORK/lintian.txt"; then
  cat "$WORK/lintian.txt" >&2
  fail "lintian reports errors"
fi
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
if find "$R/usr" \( -name belvor.ini -o -name aliases.ini -o -name 'zv.db*' \) | grep -c . >/dev/null; then
  fail "site files under /usr"
fi

# Documentation: the copyright, the changelogs, the guides the unit names.
DOC="$R/usr/share/doc/zv"
head -n1 "$DOC/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "copyright is not machine-readable"
zcat "$DOC/changelog.Debian.gz" | sed -n 1p | grep -q "^zv ($(dpkg-deb -f "$DEB" Version)) " \
  || fail "changelog.Debian.gz does not name the package's version"
zcat "$DOC/changelog.gz" | sed -n 1p | grep -q . || fail "changelog.gz empty"
# The operator's guide finds its pictures beside it.
for pic in $(grep -o '](pictures/[^)]*)' "$DOC/operator.md" | sed 's/^](//; s/)$//'); do
  [ -f "$DOC/$pic" ] || fail "operator.md shows $pic, which the package lacks"
done
for url in $(sed -n 's/^Documentation=//p' "$R/usr/lib/systemd/system/zv-backup.service"); do
  case "$url" in
    file://*) [ -e "$R${url#file://}" ] || fail "the backup unit names $url, which the package lacks" ;;
    man:*) page=${url#man:}; page=${page%(*}; [ -f "$R/usr/share/man/man1/$page.1.gz" ] || fail "no page for $url" ;;
  esac
done

# The manual pages render without warnings, and zvtool's holds every command
# of the tool's own help, with the help's own text.
ZVTOOL="$R/usr/lib/zv/zvtool"
for page in zv zvtool; do
  f="$R/usr/share/man/man1/$page.1.gz"
  [ -f "$f" ] || fail "no manual page $page(1)"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -E UTF-8 -l "$f" 2>&1 >/dev/null) || fail "man -l $page"
  [ -z "$warnings" ] || fail "man $page warns: $warnings"
done
LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$R/usr/share/man/man1/zvtool.1.gz" 2>/dev/null >"$WORK/zvtool.txt"
grep -q '^ИМЯ' "$WORK/zvtool.txt" && grep -q 'zvtool - ' "$WORK/zvtool.txt" || fail "no name section in zvtool(1)"
listed=$("$ZVTOOL" --help | sed -n '/^Команды:$/,/^$/{s/^  \([^ ]\+\( [a-z][^ ]*\)\?\)  .*/\1/p}')
[ "$(echo "$listed" | wc -l)" -gt 10 ] || fail "the tool lists too few commands: $listed"
while IFS= read -r name; do
  grep -q "^   $name\$" "$WORK/zvtool.txt" || fail "zvtool(1) lacks the command $name"
  # shellcheck disable=SC2086
  first=$("$ZVTOOL" $name --help | sed -n 2p)
  grep -qF -- "$first" "$WORK/zvtool.txt" || fail "zvtool(1) lacks the help of $name: $first"
done <<<"$listed"

# (grep -q stops reading at the first match, and the writer's SIGPIPE would
# fail the pipeline under pipefail: long outputs are counted instead.)
# Hardened: relocations read-only after loading (full RELRO), and, where the
# build asked for it, the checked variants of the C library's functions.
for prog in zv zvtool; do
  readelf -lW "$R/usr/lib/zv/$prog" | grep -c GNU_RELRO >/dev/null || fail "$prog without RELRO"
  readelf -dW "$R/usr/lib/zv/$prog" | grep -c 'BIND_NOW' >/dev/null || fail "$prog without BIND_NOW"
done
if grep -q '^ZV_FORTIFY:BOOL=ON' "$BUILD/CMakeCache.txt" && ! grep -q '^CMAKE_BUILD_TYPE:STRING=Debug' "$BUILD/CMakeCache.txt"; then
  readelf --dyn-syms -W "$R/usr/lib/zv/zvtool" | grep -c '__[a-z_]*_chk@' >/dev/null || fail "zvtool without fortified functions"
fi

# The programs from the package.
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
mkdir -p "$WORK/tmp"
env -u XDG_RUNTIME_DIR TMPDIR="$WORK/tmp" QT_QPA_PLATFORM=offscreen "$R/usr/lib/zv/zv" >/dev/null 2>"$WORK/zv.err" &
ZV_PID=$!
for _ in $(seq 300); do
  if [ -f "$LOCK" ] && [ "$(head -n1 "$LOCK" 2>/dev/null)" = "$ZV_PID" ]; then
    # Without XDG_RUNTIME_DIR it names a private one for Qt instead of Qt's warning.
    ! grep -q XDG_RUNTIME_DIR "$WORK/zv.err" || fail "zv prints Qt's noise: $(cat "$WORK/zv.err")"
    [ "$(stat -c %a "$WORK/tmp/zv-runtime-$(id -u)" 2>/dev/null)" = 700 ] || fail "zv made no private runtime directory"
    grep -c '' "$WORK/lintian.txt" | xargs echo "lintian: no error; lines of warnings and notes:"
    echo "package ok: $(basename "$DEB")"
    exit 0
  fi
  kill -0 "$ZV_PID" 2>/dev/null || fail "zv ended at its start"
  sleep 0.1
done
fail "zv did not take its lock within 30 s"
