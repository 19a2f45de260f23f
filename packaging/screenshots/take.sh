#!/usr/bin/env bash
# Retakes the AppStream screenshot: the viewer built by scripts/package.sh (or the path given)
# playing a GIF made here, its window captured under Xvfb.
# Needs xvfb, xdotool and imagemagick (scripts/deps.sh --test).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
viewer=${1:-$here/../../build/release/app/zoetrel}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A ball bouncing over a sky: twelve frames of 80 ms.
frames=()
for i in $(seq 0 11); do
    x=$((40 + i * 30))
    y=$((230 - (i - 6) * (i - 6) * 5))
    convert -size 440x300 gradient:'#8ec5fc-#e0c3fc' \
        -fill '#3a7d44' -draw 'rectangle 0,260 440,300' \
        -fill '#f9a03f' -stroke '#7a4a12' -strokewidth 3 -draw "circle $x,$y $((x + 22)),$y" \
        "$work/frame-$i.png"
    frames+=("$work/frame-$i.png")
done
convert -delay 8 -loop 0 "${frames[@]}" "$work/bouncing-ball.gif"

xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
    "$1" "$2" &
    viewer_pid=$!
    window=$(xdotool search --sync --onlyvisible --pid "$viewer_pid" | head -n 1)
    sleep 2
    import -window "$window" "$3"
    kill "$viewer_pid"
' _ "$viewer" "$work/bouncing-ball.gif" "$here/zoetrel-playing.png"
identify "$here/zoetrel-playing.png"
