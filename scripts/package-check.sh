#!/usr/bin/env bash
# Checks the package that scripts/package.sh built, without installing it: lintian, the desktop
# entry, the AppStream entry, and its files unpacked into a scratch root.
set -euo pipefail
cd "$(dirname "$0")/.."
debs=(build/package/zoetrel_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one package in build/package" >&2; exit 1; }
deb=${debs[0]}
fail() { echo "package check: $*" >&2; exit 1; }

echo "-- lintian"
# Errors and warnings fail; each accepted warning is overridden in packaging/lintian-overrides.
lintian --fail-on error,warning --display-info --pedantic --show-overrides "$deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

echo "-- desktop entry and AppStream entry"
desktop-file-validate "$root/usr/share/applications/zoetrel.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.zoetrel.metainfo.xml"

echo "-- files"
expected="usr/bin/gifinfo
usr/bin/zoetrel
usr/libexec/zoetrel/SetDefault
usr/share/applications/zoetrel.desktop
usr/share/doc/zoetrel/changelog.gz
usr/share/doc/zoetrel/copyright
usr/share/icons/hicolor/scalable/apps/zoetrel.svg
usr/share/lintian/overrides/zoetrel
usr/share/man/man1/gifinfo.1.gz
usr/share/man/man1/zoetrel.1.gz
usr/share/metainfo/io.github.zoetrel.metainfo.xml
usr/share/polkit-1/actions/org.zoetrel.setdefault.policy"
actual=$(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$actual") || true
    fail "the package's files differ from the list above (- expected, + packaged)"
fi
for program in usr/bin/zoetrel usr/bin/gifinfo usr/libexec/zoetrel/SetDefault; do
    [ -x "$root/$program" ] || fail "$program is not executable"
done
# pkexec applies the action only to the exact path the viewer starts.
grep -q '<annotate key="org.freedesktop.policykit.exec.path">/usr/libexec/zoetrel/SetDefault</annotate>' \
    "$root/usr/share/polkit-1/actions/org.zoetrel.setdefault.policy" ||
    fail "the polkit action does not name /usr/libexec/zoetrel/SetDefault"
grep -q '<allow_active>auth_admin_keep</allow_active>' \
    "$root/usr/share/polkit-1/actions/org.zoetrel.setdefault.policy" ||
    fail "the polkit action does not keep the authorisation for active sessions"
grep -qx 'Exec=zoetrel %F' "$root/usr/share/applications/zoetrel.desktop" ||
    fail "the desktop entry does not start zoetrel"
# Both entries name every kind the viewer opens.
for type in image/gif image/webp image/png image/apng image/avif image/bmp image/vnd.microsoft.icon image/tiff; do
    grep -q "^MimeType=.*$type;" "$root/usr/share/applications/zoetrel.desktop" ||
        fail "the desktop entry does not list $type"
    grep -q "<mediatype>$type</mediatype>" "$root/usr/share/metainfo/io.github.zoetrel.metainfo.xml" ||
        fail "the AppStream entry does not list $type"
done
grep -q '<launchable type="desktop-id">zoetrel.desktop</launchable>' \
    "$root/usr/share/metainfo/io.github.zoetrel.metainfo.xml" ||
    fail "the AppStream entry does not name the desktop entry"
for page in zoetrel gifinfo; do
    MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null | grep . &&
        fail "man page $page has warnings"
done
"$root/usr/bin/gifinfo" --help | grep -q '^Usage: gifinfo' || fail "the packaged gifinfo does not run"

echo "-- dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
# gifinfo's exports need libwebp's muxer and giflib; animated PNG frames decode through libpng,
# AVIF through libavif.
for needed in pkexec xdg-utils libqt6widgets6 libqt6gui6 libqt6core6 libc6 libwebpmux3 libgif7 \
    libpng16-16 libavif15; do
    grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
echo "package check passed: $deb"
