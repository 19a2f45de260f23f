#!/usr/bin/env bash
# Builds the libraries the Windows viewer links, for 64-bit Windows, from Debian's own source
# packages of the versions the Linux build uses, with the MinGW-w64 POSIX compilers of
# cmake/mingw-w64.cmake and Debian's Qt tools as the host Qt:
#   libwebp (libwebp, libwebpdemux, libwebpmux), static;
#   Qt 6 qtbase, static: Core, Gui, Widgets, Test, the windows and offscreen platform plugins, the
#     GIF and ICO readers (PNG and BMP are part of Gui);
#   Qt 6 qtimageformats: the TIFF reader (Qt's own libtiff) and the WebP reader (on our libwebp).
# zlib is Debian's libz-mingw-w64-dev. Everything lands in one folder named after the versions and
# a hash of this script and the toolchain file; a folder whose stamp file exists (written last,
# after a test program linked against it has run under Wine) is taken as it is, and a run that was
# stopped is continued. Prints the folder. ZOETREL_WINDOWS_DEPS sets where the folders live.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
log() { echo "windows-deps: $*" >&2; }

# Installs what is missing; waits for another apt or dpkg run instead of failing on its lock.
packages=(
    dpkg-dev xz-utils debian-archive-keyring cmake ninja-build perl
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
    qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libwebp-dev
    wine wine64
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    log "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get -o DPkg::Lock::Timeout=1800 update -qq
    apt-get -o DPkg::Lock::Timeout=1800 install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# The versions the Linux build links: the host Qt must be the very Qt built here.
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
qtbase_version=$(source_version qt6-base-dev-tools)
imageformats_version=$(source_version qt6-image-formats-plugins)
webp_version=$(source_version libwebp-dev)

toolchain=$repo/cmake/mingw-w64.cmake
hash=$(cat "$0" "$toolchain" | sha256sum | cut -c1-12)
root=${ZOETREL_WINDOWS_DEPS:-$HOME/.cache/zoetrel/windows-deps}
name="qt-${qtbase_version}-imageformats-${imageformats_version}-webp-${webp_version}-${hash}"
name=${name//:/_} # an epoch's colon
prefix=$root/$name
stamp=$prefix/zoetrel-windows-deps.stamp

mkdir -p "$root"

# One build at a time per folder; a second run waits and then finds the folder complete.
exec 9>"$prefix.lock"
flock 9
if [ -f "$stamp" ]; then
    echo "$prefix"
    exit 0
fi

# The work folder of a run that was stopped is continued: each step done is marked there, and a
# build interrupted halfway goes on from where it was. Without one, the folder starts afresh.
work=$prefix.work
if [ ! -d "$work" ]; then
    rm -rf "$prefix"
fi
mkdir -p "$prefix" "$work"
started=$(date +%s)
apt_dir=$work/apt
src=$work/src

# step NAME: runs the function NAME unless an earlier run did, and keeps its time for the stamp.
step() {
    if [ -f "$work/$1.done" ]; then
        return
    fi
    local start
    start=$(date +%s)
    log "$1"
    "$1"
    touch "$work/$1.done"
    echo "$1: $(($(date +%s) - start)) s" >>"$work/times"
}
build() { nice -n 19 cmake --build "$1" -j "${ZOETREL_WINDOWS_DEPS_JOBS:-2}" >&2; }

# The cache's toolchain: the project's, plus this folder as a place to find packages in (so it
# serves a build on its own too, not only loaded by Qt's qt.toolchain.cmake), and Debian's static
# zlib rather than its import library (the programs ship without a zlib1.dll).
# Rewritten only when it differs, so that a continued build is not configured again.
toolchain_copy() {
    {
        cat "$toolchain"
        echo
        echo "# Added for the libraries built by scripts/windows-deps.sh, which live here."
        echo "list(APPEND CMAKE_FIND_ROOT_PATH \"$prefix\")"
        echo "list(APPEND CMAKE_PREFIX_PATH \"$prefix\")"
        echo "set(ZLIB_USE_STATIC_LIBS ON)"
    } >"$work/mingw-w64.cmake"
    if ! cmp -s "$work/mingw-w64.cmake" "$prefix/mingw-w64.cmake"; then
        mv "$work/mingw-w64.cmake" "$prefix/mingw-w64.cmake"
    fi
}

# Source packages through an apt configuration of our own: deb-src entries for the Debian
# archives the system already uses for its own release, checked against Debian's archive keys.
# The system's sources, lists and package cache stay as they are.
debian_sources() {
    apt-cache policy | awk -v codename="$VERSION_CODENAME" '
        $1 ~ /^[0-9]+$/ && $2 ~ /^https?:/ { uri = $2; split($3, s, "/"); suite = s[1]; next }
        $1 == "release" && uri != "" {
            if ($2 ~ /(^|,)o=Debian(,|$)/ && (suite == codename || index(suite, codename "-") == 1))
                print uri, suite
            uri = ""
        }' | sort -u |
        while read -r uri suite; do
            echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $suite main"
        done
}

fetch() {
    rm -rf "$apt_dir" "$src"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$src"
    . /etc/os-release
    debian_sources >"$apt_dir/sources.list"
    if ! grep -q " $VERSION_CODENAME main$" "$apt_dir/sources.list"; then
        # The system's package lists were never fetched or were cleaned away.
        apt-get -o DPkg::Lock::Timeout=1800 update -qq
        debian_sources >"$apt_dir/sources.list"
    fi
    if ! grep -q " $VERSION_CODENAME main$" "$apt_dir/sources.list"; then
        log "no Debian archive for $VERSION_CODENAME among the system's apt sources"
        exit 1
    fi
    local apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=-
                    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -q)
    apt-get "${apt_opts[@]}" update >&2
    # apt fetches as its own unprivileged user where it may write.
    if id _apt >/dev/null 2>&1; then
        chown _apt "$src"
    fi
    (cd "$src" && apt-get "${apt_opts[@]}" source "qt6-base=$qtbase_version" \
        "qt6-imageformats=$imageformats_version" "libwebp=$webp_version" >&2)
    # Upstream builds TGA, WBMP and ICNS unconditionally; the viewer opens none of them.
    sed -i -e '/add_subdirectory(tga)/d' -e '/add_subdirectory(wbmp)/d' \
        -e '/add_subdirectory(icns)/d' "$src"/qt6-imageformats-*/src/plugins/imageformats/CMakeLists.txt
}

libwebp() {
    cmake -S "$src"/libwebp-*/ -B "$work/webp" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
        -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
        -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF >&2
    build "$work/webp"
    cmake --install "$work/webp" >&2
}

# Only what the viewer and its tests use. The source package leaves out Wintab, which the tablet
# events of the windows platform plugin need; the viewer takes no tablet input. PNG and BMP are
# part of Gui; GIF and ICO are plugins of qtbase; the viewer opens no JPEG.
# Qt 6.4 builds its DirectWrite 3 font database into Gui only with Direct2D, which the windows
# plugin does not ask: without Direct2D, without DirectWrite 3 too (GDI and FreeType fonts).
qtbase_configure() {
    local options=(
        -prefix "$prefix" -release -static -nomake examples -nomake tests
        -qt-host-path /usr -no-pkg-config
        -system-zlib -qt-libpng -no-libjpeg -no-feature-jpeg -qt-pcre -qt-doubleconversion
        -qt-freetype -qt-harfbuzz -no-opengl -no-feature-vulkan
        -no-feature-sql -no-feature-network -no-feature-dbus -no-feature-printsupport
        -no-feature-concurrent -no-feature-xml -no-feature-tabletevent -no-feature-direct2d
        -no-feature-directwrite3
        -no-feature-textodfwriter -no-feature-textmarkdownreader -no-feature-textmarkdownwriter
        -no-feature-zstd -no-feature-androiddeployqt
    )
    rm -rf "$work/qtbase"
    mkdir -p "$work/qtbase"
    (cd "$work/qtbase" && "$src"/qt6-base-*/configure "${options[@]}" -- \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64.cmake" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >&2)
}

qtbase_build() {
    build "$work/qtbase"
    cmake --install "$work/qtbase" >&2
}

# qtimageformats: the TIFF reader on Qt's own libtiff, the WebP reader on our libwebp.
imageformats() {
    # Qt 6.4's static build makes the Threads target global from the plugins' folder, which
    # CMake refuses for a target found elsewhere: found and made global at the top first, it is
    # left as it is.
    printf '%s\n' 'find_package(Threads REQUIRED)' \
        'set_property(TARGET Threads::Threads PROPERTY IMPORTED_GLOBAL TRUE)' \
        >"$work/threads_first.cmake"
    cmake -S "$src"/qt6-imageformats-*/ -B "$work/imageformats" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DCMAKE_PROJECT_INCLUDE="$work/threads_first.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DFEATURE_tiff=ON -DFEATURE_system_tiff=OFF -DFEATURE_webp=ON \
        -DFEATURE_system_webp=ON -DFEATURE_mng=OFF -DFEATURE_jasper=OFF >&2
    build "$work/imageformats"
    cmake --install "$work/imageformats" >&2
}

# The proof that the folder is usable: a static widgets program on both platform plugins and the
trial() {
    # image readers, with libwebpdemux, run headless under Wine.
    local check=$work/check exe dlls wine_prefix status
    rm -rf "$check"
    mkdir -p "$check"
    cat >"$check/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(windows_deps_check LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
find_package(WebP REQUIRED CONFIG)
add_executable(check main.cpp)
target_link_libraries(check PRIVATE Qt6::Widgets Qt6::Test WebP::webpdemux WebP::libwebpmux)
qt_import_plugins(check INCLUDE Qt6::QWindowsIntegrationPlugin Qt6::QOffscreenIntegrationPlugin)
EOF
    cat >"$check/main.cpp" <<'EOF'
#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QTest>
#include <cstdio>
#include <webp/demux.h>

// Writes a picture in `format` and reads it back through Qt's plugin for it.
static bool RoundTrip(const char* format, QByteArray* bytes) {
    QImage image(7, 5, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QBuffer out(bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, format);
    writer.setQuality(100); // lossless WebP, so the colour comes back exactly
    if (!writer.write(image))
        return false;
    QBuffer in(bytes);
    in.open(QIODevice::ReadOnly);
    const QImage back = QImageReader(&in, format).read();
    return back.size() == image.size() && back.pixelColor(3, 2) == QColor(Qt::red);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("check"));
    label.show();
    QTest::qWait(10);
    bool ok = label.isVisible();
    for (const char* format : {"png", "bmp", "ico", "tiff", "webp"}) {
        QByteArray bytes;
        const bool read = RoundTrip(format, &bytes);
        std::printf("%s: %s\n", format, read ? "ok" : "FAILED");
        ok = ok && read;
        if (qstrcmp(format, "webp") == 0) {
            // libwebpdemux itself reads what Qt's WebP plugin wrote.
            WebPData data = {reinterpret_cast<const uint8_t*>(bytes.constData()),
                             size_t(bytes.size())};
            WebPDemuxer* demux = WebPDemux(&data);
            const bool parsed = demux && WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH) == 7;
            WebPDemuxDelete(demux);
            std::printf("libwebpdemux: %s\n", parsed ? "ok" : "FAILED");
            ok = ok && parsed;
        }
    }
    std::printf("platform %s, Qt %s: %s\n", qPrintable(QGuiApplication::platformName()),
                qVersion(), ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
EOF
    cmake -S "$check" -B "$check/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" >&2
    build "$check/build"
    exe=$check/build/check.exe
    # Nothing beside the program: only DLLs that come with Windows.
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print tolower($3) }')
    if echo "$dlls" | grep -q -E '^(libstdc|libgcc|libwinpthread|zlib|libwebp|qt6)'; then
        log "the test program needs DLLs of its own: $(echo "$dlls" | tr '\n' ' ')"
        exit 1
    fi
    wine_prefix=$(mktemp -d "${TMPDIR:-/tmp}/zoetrel-wine.XXXXXX")
    set +e
    (
        export WINEPREFIX=$wine_prefix WINEDEBUG=-all DISPLAY= QT_QPA_PLATFORM=offscreen
        export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
        wine "$exe" >&2
    )
    status=$?
    WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null
    set -e
    rm -rf "$wine_prefix"
    if [ $status -ne 0 ]; then
        log "the test program failed under Wine (exit $status)"
        exit 1
    fi
    log "test program: $(stat -c %s "$exe") bytes, ran under Wine"
}

toolchain_copy
step fetch
step libwebp
step qtbase_configure
step qtbase_build
step imageformats
step trial

# The stamp: versions, each step's time (steps of an earlier, stopped run included), and the
# compilers' processor time in this run, which other builds on the machine do not inflate.
{
    echo "qt6-base $qtbase_version, qt6-imageformats $imageformats_version, libwebp $webp_version"
    cat "$work/times"
    times >"$work/cpu" # in this shell: a subshell would count none of the builds
    echo "this run: $(($(date +%s) - started)) s; processor time (user, system): $(tail -1 "$work/cpu")"
    echo "size: $(du -sh "$prefix" | cut -f1)"
} >"$work/stamp"
mv "$work/stamp" "$stamp"
rm -rf "$work"
log "$(tr '\n' ';' <"$stamp")"
echo "$prefix"
