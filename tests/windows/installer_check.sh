#!/usr/bin/env bash
# The installer under Wine, on Xvfb: a silent install puts the three programs under Program
# Files\Zoetrel with a Start menu entry, "Open with" for .gif, .webp, .png and .avif and an
# uninstall entry; the installed viewer opens a GIF in its window and gifinfo reads it; a silent
# uninstall leaves the files and the registry as they were before.
# Usage: installer_check.sh SETUP.exe   (needs xvfb-run, xdotool, imagemagick, wine)
set -euo pipefail
setup=$(realpath "$1")
# shellcheck source=tests/windows/wine_x11_session.sh
. "$(dirname "$0")/wine_x11_session.sh" setup "$@"
drive_c=$(wine winepath -u 'C:\' | tr -d '\r')
classes='HKLM\Software\Classes'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zoetrel'

# What the machine holds where the installer writes: files, and the registry's branches.
state() {
    (cd "$drive_c" && find 'Program Files' ProgramData | sort)
    for key in "$classes" 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'; do
        wine reg export "$key" "$work/export.reg" /y >/dev/null 2>&1
        iconv -f UTF-16LE -t UTF-8 "$work/export.reg" | tr -d '\r'
    done
}
# A value that is not there reads as empty, and so does a key's default that is not set (reg
# prints "(value not set)": a key made only to hold others, as .gif's OpenWithList makes .gif).
value_of() {
    wine reg query "$1" "${@:2}" 2>/dev/null | tr -d '\r' |
        awk -F '    ' 'NF >= 4 && $4 != "(value not set)" { print $4 }'
}
state >"$work/before"
gif_default=$(value_of "$classes\\.gif" /ve) || true

echo "-- silent install"
wine "$setup" /S || fail "the installer failed"
folder="$drive_c/Program Files/Zoetrel"
for file in Zoetrel.exe SetDefault.exe gifinfo.exe Uninstall.exe; do
    [ -f "$folder/$file" ] || fail "$file is not installed"
done
[ -f "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Zoetrel.lnk" ] ||
    fail "no Start menu entry"
while IFS='|' read -r key option expected; do
    # shellcheck disable=SC2086
    actual=$(value_of "$key" $option) || true
    [ "$actual" = "$expected" ] || fail "$key $option: '$actual', expected '$expected'"
done <<CASES
$classes\\Applications\\Zoetrel.exe\\shell\\open\\command|/ve|"C:\\Program Files\\Zoetrel\\Zoetrel.exe" "%1"
$uninstall_key|/v DisplayName|Zoetrel
$uninstall_key|/v QuietUninstallString|"C:\\Program Files\\Zoetrel\\Uninstall.exe" /S
CASES
for ext in .gif .webp .png .avif; do
    wine reg query "$classes\\Applications\\Zoetrel.exe\\SupportedTypes" /v "$ext" >/dev/null 2>&1 ||
        fail "$ext is not among Zoetrel's supported types"
    wine reg query "$classes\\$ext\\OpenWithList\\Zoetrel.exe" >/dev/null 2>&1 ||
        fail "Zoetrel is not offered to open $ext files"
done
# The default program for .gif is not taken (Wine's prefix has one of its own).
[ "$(value_of "$classes\\.gif" /ve || true)" = "$gif_default" ] || fail "the default program for .gif changed"

echo "-- the installed programs run"
convert -size 160x120 xc:'#ff0000' xc:'#0000ff' -set delay 30 -loop 0 "$work/a.gif"
gif=$(wine winepath -w "$work/a.gif" | tr -d '\r')
info=$(wine "C:\\Program Files\\Zoetrel\\gifinfo.exe" "$gif" 2>&1 | tr -d '\r') ||
    fail "gifinfo.exe failed: $info"
echo "$info" | head -3
echo "$info" | grep -q '160' || fail "gifinfo.exe does not describe the GIF"
wine "C:\\Program Files\\Zoetrel\\Zoetrel.exe" "$gif" &
window=""
for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name '^Zoetrel$' 2>/dev/null | head -1) || true
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || fail "the installed viewer shows no window"
sleep 1
import -window root "$work/screen.png"
shown=$(convert "$work/screen.png" -format %c histogram:info:- |
    awk '/#FF0000|#0000FF/ { sub(":", "", $1); if ($1 > m) m = $1 } END { print m + 0 }')
[ "$shown" -gt 15000 ] || fail "the installed viewer does not show the GIF ($shown pixels)"
wineserver -k || true
wineserver -p
sleep 1

echo "-- silent uninstall"
wine "C:\\Program Files\\Zoetrel\\Uninstall.exe" /S || fail "the uninstaller failed"
# The uninstaller runs on from a copy of itself in the temporary folder.
for _ in $(seq 150); do
    [ -e "$folder" ] || break
    sleep 0.2
done
sleep 1
state >"$work/after"
if ! diff "$work/before" "$work/after"; then
    fail "the uninstall left something behind (above: before < > after)"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "installer: install, programs, uninstall as expected"
