#!/usr/bin/env bash
# Zoetrel.exe under Wine's X11 driver on Xvfb, as a user sees it: the window titled "Zoetrel"
# plays a GIF (its colours follow on screen in the file's order); 50 typed in the Scale box with
# Return halves the picture; a second file on the command line, its name with blanks and
# letters beyond ASCII, opens in a second instance; the hidden default-viewer command starts
# SetDefault.exe elevated and the registry holds the association afterwards; a file dropped from
# an X11 program opens, when a drag source is at hand (build/dev/tests/gui/drag_source).
# Usage: viewer_e2e.sh BUILD_DIR [SCREENSHOT.png]   (needs xvfb-run, xdotool, imagemagick, wine)
set -euo pipefail
build=$(cd "$1" && pwd)
shot=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
viewer=$build/app/Zoetrel.exe
# shellcheck source=tests/windows/wine_x11_session.sh
. "$here/wine_x11_session.sh" e2e "$@"

# Three colours, three seconds each: a look at the screen takes up to two seconds on a busy
# machine, and looks spaced a frame or more apart would skip frames and see them out of order.
# The second file plays two others.
convert -size 200x160 xc:'#ff0000' xc:'#00ff00' xc:'#0000ff' -set delay 300 -loop 0 "$work/rgb.gif"
second="$work/second file ü ж.gif"
convert -size 120x90 xc:'#ffff00' xc:'#ff00ff' -set delay 40 -loop 0 "$second"
windows_path() { wine winepath -w "$1" 2>/dev/null | tr -d '\r'; }

# How many pixels of each colour the screen shows, as "RRGGBB count" lines.
colours() {
    import -window root "$work/screen.png"
    convert "$work/screen.png" -format %c histogram:info:- |
        sed -n 's/^ *\([0-9]*\):.*#\([0-9A-F]\{6\}\).*/\2 \1/p'
}
count_of() { awk -v c="$1" '$1 == c { print $2; found = 1 } END { if (!found) print 0 }'; }
# The colour of the three that covers most of the screen, or "none".
shown_colour() {
    colours | awk '$1 == "FF0000" || $1 == "00FF00" || $1 == "0000FF" {
                       if ($2 > best) { best = $2; colour = $1 } }
                   END { print (best > 1000 ? colour : "none") }'
}
zoetrel_windows() { xdotool search --onlyvisible --name '^Zoetrel$' 2>/dev/null || true; }
wait_for_windows() {
    for _ in $(seq 150); do
        [ "$(zoetrel_windows | wc -l)" -ge "$1" ] && return 0
        sleep 0.2
    done
    return 1
}

echo "-- a GIF plays in the window titled Zoetrel"
wine "$viewer" "$(windows_path "$work/rgb.gif")" &
wait_for_windows 1 || fail "no window titled Zoetrel"
sleep 2
# Looks until four frames have shown, for at most two loops of the file: a fast machine takes
# many looks in one loop, a busy one few.
sequence=""
deadline=$((SECONDS + 20))
while [ $SECONDS -lt $deadline ] && [ "$(wc -w <<<"$sequence")" -lt 4 ]; do
    colour=$(shown_colour)
    [ "${sequence##* }" = "$colour" ] || sequence="$sequence $colour"
done
echo "colours seen: $sequence"
# In the file's order, whichever frame it started on: red, then green, then blue, then red.
set -- $sequence
[ $# -ge 4 ] || fail "fewer than four frames shown: $sequence"
previous=${1:-}
shift || true
for colour in "$@"; do
    case "$previous $colour" in
    "FF0000 00FF00" | "00FF00 0000FF" | "0000FF FF0000") ;;
    *) fail "$colour after $previous: frames out of order or missing" ;;
    esac
    previous=$colour
done
[ -n "$shot" ] && cp "$work/screen.png" "$shot"

echo "-- 50 in the Scale box with Return halves the picture"
before=$(colours | awk '$1 == "FF0000" || $1 == "00FF00" || $1 == "0000FF" { if ($2 > m) m = $2 } END { print m + 0 }')
window=$(zoetrel_windows | head -1)
eval "$(xdotool getwindowgeometry --shell "$window")"
# The Scale box lies at 500,8 in the bottom panel, 68 high, at the bottom of the client area.
xdotool mousemove $((X + 518)) $((Y + HEIGHT - 68 + 18)) click --repeat 3 1
xdotool key ctrl+a type 50
xdotool key Return
sleep 1
after=$(colours | awk '$1 == "FF0000" || $1 == "00FF00" || $1 == "0000FF" { if ($2 > m) m = $2 } END { print m + 0 }')
echo "largest colour area: $before pixels, then $after"
# 200 x 160 then 100 x 80, give or take the smoothed edges.
if [ "$before" -lt 30000 ] || [ "$after" -gt 8200 ] || [ "$after" -lt 7000 ]; then
    fail "the picture was not halved ($before, then $after pixels)"
fi
[ -n "$shot" ] && cp "$work/screen.png" "${shot%.png}-scale50.png"
wineserver -k || true
sleep 1

echo "-- a second file opens in a second instance"
wine "$viewer" "$(windows_path "$work/rgb.gif")" "$(windows_path "$second")" &
wait_for_windows 2 || fail "no second window titled Zoetrel"
sleep 2
# Without a window manager the windows lie one on the other, in the order they were shown: each
# is raised in turn and the screen looked at.
found=0
for id in $(zoetrel_windows); do
    xdotool windowraise "$id"
    sleep 1
    seen=$(colours | awk '$1 == "FFFF00" || $1 == "FF00FF" { if ($2 > m) m = $2 } END { print m + 0 }')
    [ "$seen" -gt "$found" ] && found=$seen && [ -n "$shot" ] && cp "$work/screen.png" "${shot%.png}-two.png"
done
echo "the second file's colours: $found pixels"
[ "$found" -gt 9000 ] || fail "the second instance does not show '$second'"
wineserver -k || true
sleep 1

echo "-- the hidden default-viewer command starts SetDefault.exe elevated"
# The viewer's window code in the test probe, which chooses the hidden command; it and the
# helper lie in a folder with blanks, as under Program Files.
drive_c=$(wine winepath -u 'C:\' | tr -d '\r')
mkdir -p "$drive_c/Program Files/Zoetrel Probe" "$work/reports"
cp "$build/tests/shell/viewer_probe.exe" "$build/app/SetDefault.exe" "$drive_c/Program Files/Zoetrel Probe/"
classes='HKEY_LOCAL_MACHINE\Software\Classes'
ZOETREL_PROBE_MODE=default-viewer ZOETREL_PROBE_OUT=$(windows_path "$work/reports") \
    wine 'C:\Program Files\Zoetrel Probe\viewer_probe.exe' || fail "the probe failed"
command=""
for _ in $(seq 50); do
    command=$(wine reg query "$classes\\Zoetrel.gif\\shell\\open\\command" /ve 2>/dev/null |
        tr -d '\r' | awk -F '    ' '$3 == "REG_SZ" { print $4 }')
    [ -n "$command" ] && break
    sleep 0.2
done
echo "registry: $command"
[ "$command" = '"C:\Program Files\Zoetrel Probe\viewer_probe.exe" "%1"' ] ||
    fail "no association written by SetDefault.exe: '$command'"
tr -d '\n' <"$work"/reports/*.json
echo
tr -d ' \n' <"$work"/reports/*.json | grep -q '"errors":\[\]' || fail "the probe reported an error"

echo "-- a file dropped from an X11 program"
source=${ZOETREL_DRAG_SOURCE:-$build/../dev/tests/gui/drag_source}
if [ -x "$source" ]; then
    wine "$viewer" &
    wait_for_windows 1 || fail "no window titled Zoetrel"
    window=$(zoetrel_windows | head -1)
    sleep 1
    "$source" "$work/rgb.gif" "$work/drag.log" &
    for _ in $(seq 50); do
        grep -q ready "$work/drag.log" 2>/dev/null && break
        sleep 0.2
    done
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$window")"
    target_x=$((X + WIDTH / 2))
    target_y=$((Y + HEIGHT / 3))
    xdotool mousemove 60 60 mousedown 1
    for step in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $((60 + (target_x - 60) * step / 8)) $((60 + (target_y - 60) * step / 8))
        sleep 0.1
    done
    sleep 0.3
    xdotool mouseup 1
    sleep 2
    colour=$(shown_colour)
    echo "after the drop: $colour shown; drag source: $(tr '\n' ' ' <"$work/drag.log")"
    [ "$colour" != none ] || fail "the dropped file was not opened"
    [ -n "$shot" ] && cp "$work/screen.png" "${shot%.png}-drop.png"
else
    echo "not checked: no X11 drag source at $source (the Linux build makes it)"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "Zoetrel.exe under Wine: all checks passed"
