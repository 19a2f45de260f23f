# Sourced by the Windows checks that run Wine programs on a display, as
#   . wine_x11_session.sh NAME "$@"
# Runs the calling script again under xvfb-run, then gives it $work (a folder of its own, NAME in
# its name) holding a Wine prefix made with this display (Wine's desktop process keeps the display
# it was started with), one Wine server for the whole run, and fail(), which counts $failures.
# Everything is removed on exit.
session_name=$1
shift
if [ -z "${ZOETREL_IN_XVFB:-}" ]; then
    export ZOETREL_IN_XVFB=1
    exec xvfb-run -a -s '-screen 0 1280x1024x24' "$0" "$@"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/zoetrel-$session_name.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset QT_QPA_PLATFORM
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
mkdir -p "$WINEPREFIX"
wineserver -p
wine wineboot -i >/dev/null 2>&1
