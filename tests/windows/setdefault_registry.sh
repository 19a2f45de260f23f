#!/usr/bin/env bash
# SetDefault.exe under Wine: bad viewer paths are refused with nothing written; a good one, given
# as the viewer gives it (unquoted, with blanks), gets the .gif association in the machine's
# classes, read back with Wine's reg. Uses $WINEPREFIX (scripts/test-windows.sh makes one per run).
# Usage: setdefault_registry.sh SETDEFAULT_EXE [WINE]
set -uo pipefail
helper=$1
wine=${2:-wine}
classes='HKEY_LOCAL_MACHINE\Software\Classes'
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The value's data as reg prints it ("(Default)" for the unnamed one), or nothing when missing.
value_of() {
    local key=$1 name=$2 option=(/ve)
    [ "$name" = "(Default)" ] || option=(/v "$name")
    "$wine" reg query "$key" "${option[@]}" 2>/dev/null | tr -d '\r' |
        awk -v name="$name" -F '    ' '$2 == name && $3 == "REG_SZ" { print $4; found = 1 }
                                       END { exit !found }'
}

key_exists() {
    "$wine" reg query "$1" >/dev/null 2>&1
}

# A viewer to point at: any existing .exe, in a folder with a blank in its name.
drive_c=$("$wine" winepath -u 'C:\' 2>/dev/null | tr -d '\r')
[ -d "$drive_c" ] || { echo "FAIL: no Wine prefix (C: is '$drive_c')"; exit 1; }
mkdir -p "$drive_c/Zoetrel Test"
cp "$helper" "$drive_c/Zoetrel Test/zoetrel.exe"
echo 'not a program' >"$drive_c/Zoetrel Test/notes.txt"
viewer='C:\Zoetrel Test\zoetrel.exe'

# A run before this one in the same prefix must not make this one pass.
for key in "$classes\\Zoetrel.gif" "$classes\\.gif"; do
    "$wine" reg delete "$key" /f >/dev/null 2>&1
done

# Refusals: exit status 1, and not one key written.
while IFS='|' read -r name path; do
    output=$("$wine" "$helper" "$path" 2>&1)
    status=$?
    [ "$status" -eq 1 ] || fail "$name: exit status $status, expected 1 ($output)"
    if key_exists "$classes\\Zoetrel.gif" || key_exists "$classes\\.gif"; then
        fail "$name: keys were written"
    fi
done <<'CASES'
relative path|zoetrel.exe
missing file|C:\Zoetrel Test\missing.exe
not a program|C:\Zoetrel Test\notes.txt
folder|C:\Zoetrel Test
CASES

# The path split over two arguments reaches the helper as one unquoted parameter text.
output=$("$wine" "$helper" 'C:\Zoetrel' 'Test\zoetrel.exe' 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "good path: exit status $status ($output)"

while IFS='|' read -r key name expected; do
    actual=$(value_of "$classes\\$key" "$name") || { fail "$key: no value $name"; continue; }
    [ "$actual" = "$expected" ] || fail "$key [$name]: '$actual', expected '$expected'"
done <<CASES
Zoetrel.gif|(Default)|GIF picture
Zoetrel.gif\\DefaultIcon|(Default)|"$viewer",0
Zoetrel.gif\\shell\\open\\command|(Default)|"$viewer" "%1"
.gif|(Default)|Zoetrel.gif
.gif\\OpenWithProgids|Zoetrel.gif|
CASES

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "SetDefault.exe: refusals and registry entries as expected"
