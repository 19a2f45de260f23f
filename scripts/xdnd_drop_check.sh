#!/usr/bin/env bash
# A real XDND drop of a damaged GIF on the viewer, under Xvfb: the drag source must get the
# target's "finished" message while the viewer's error box is still open.
# Usage: scripts/xdnd_drop_check.sh [build dir] [screenshot.png]   (needs xvfb-run, xdotool,
# imagemagick; builds nothing: the viewer and tests/gui/drag_source must exist; ZOETREL_VIEWER
# names another viewer to try)
set -euo pipefail
build=${1:-build/dev}
shot=${2:-}
if [ -z "${ZOETREL_IN_XVFB:-}" ]; then
    export ZOETREL_IN_XVFB=1
    exec xvfb-run -a -s '-screen 0 1280x1024x24' "$0" "$@"
fi
viewer=${ZOETREL_VIEWER:-$build/app/zoetrel}
source=$build/tests/gui/drag_source
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
printf 'GIF89a, but nothing after it' >"$work/damaged.gif"

"$viewer" &
for _ in $(seq 50); do
    xdotool search --name '^Zoetrel$' >/dev/null 2>&1 && break
    sleep 0.2
done
viewer_window=$(xdotool search --name '^Zoetrel$' | head -1)
"$source" "$work/damaged.gif" "$work/log" &
for _ in $(seq 50); do
    grep -q ready "$work/log" 2>/dev/null && xdotool search --name '^drag-source$' >/dev/null 2>&1 && break
    sleep 0.2
done
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$viewer_window")"
target_x=$((X + WIDTH / 2))
target_y=$((Y + HEIGHT / 3))

# Press on the source, move over the viewer in steps (XDND needs motion), let go.
xdotool mousemove 60 60 mousedown 1
for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((60 + (target_x - 60) * step / 8)) $((60 + (target_y - 60) * step / 8))
    sleep 0.1
done
sleep 0.3
xdotool mouseup 1

# The error box has the same caption as the window: two windows of that name while it is open.
boxes() { xdotool search --onlyvisible --name '^Zoetrel$' 2>/dev/null | wc -l; }
for _ in $(seq 50); do
    [ "$(boxes)" -ge 2 ] && break
    sleep 0.1
done
sleep 0.5
status=0
if [ "$(boxes)" -lt 2 ]; then
    echo "FAIL: no error box appeared"
    status=1
fi
if grep -q finished "$work/log"; then
    echo "ok: the drag source got XDND finished while the error box is open"
else
    echo "FAIL: no XDND finished while the error box is open"
    status=1
fi
[ -n "$shot" ] && import -window root "$shot"
# Dismiss the box; only now would the old code have let the drag finish.
xdotool key Return
sleep 0.5
cat "$work/log"
exit $status
