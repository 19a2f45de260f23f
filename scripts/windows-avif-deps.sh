#!/usr/bin/env bash
# Builds the AVIF decoder the Windows viewer links, for 64-bit Windows, from Debian's own source
# packages of the versions the Linux build uses, with the MinGW-w64 POSIX compilers of
# cmake/mingw-w64.cmake:
#   dav1d (the AV1 decoder), static, with its x86 assembly (nasm's win64 output);
#   libavif, static, decoding through dav1d only (no encoder).
# Apart from scripts/windows-deps.sh so that its Qt folder keeps its key: a change here rebuilds
# these two (a few minutes), never Qt. Everything lands in one folder named after the versions and
# a hash of this script and the toolchain file; a folder whose stamp file exists (written last,
# after a test program linked against it has decoded a sequence under Wine) is taken as it is,
# and a run that was stopped is continued. Prints the folder. ZOETREL_WINDOWS_DEPS sets where the
# folders live.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
log() { echo "windows-avif-deps: $*" >&2; }

# Installs what is missing; waits for another apt or dpkg run instead of failing on its lock.
packages=(
    dpkg-dev xz-utils debian-archive-keyring cmake ninja-build meson nasm pkg-config
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libavif-dev libdav1d6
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

# The versions the Linux build links.
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
avif_version=$(source_version libavif-dev)
dav1d_version=$(source_version libdav1d6)

toolchain=$repo/cmake/mingw-w64.cmake
hash=$(cat "$0" "$toolchain" | sha256sum | cut -c1-12)
root=${ZOETREL_WINDOWS_DEPS:-$HOME/.cache/zoetrel/windows-deps}
name="avif-${avif_version}-dav1d-${dav1d_version}-${hash}"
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

# The work folder of a run that was stopped is continued: each step done is marked there.
# Without one, the folder starts afresh.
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
jobs=${ZOETREL_WINDOWS_DEPS_JOBS:-2}

# Only this folder's packages are found: not the host's, not the MinGW tree's.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=

# The project's toolchain, plus this folder as a place to find packages in (libavif finds dav1d
# here).
toolchain_copy() {
    {
        cat "$toolchain"
        echo
        echo "# Added for the libraries built by scripts/windows-avif-deps.sh, which live here."
        echo "list(APPEND CMAKE_FIND_ROOT_PATH \"$prefix\")"
        echo "list(APPEND CMAKE_PREFIX_PATH \"$prefix\")"
    } >"$work/mingw-w64.cmake"
    if ! cmp -s "$work/mingw-w64.cmake" "$prefix/mingw-w64.cmake"; then
        mv "$work/mingw-w64.cmake" "$prefix/mingw-w64.cmake"
    fi
}

# Source packages the way scripts/windows-deps.sh fetches them (its functions are not shared: a
# change to that script rebuilds Qt): an apt configuration of our own with deb-src entries for
# the Debian archives the system already uses for its own release, checked against Debian's
# archive keys. The system's sources, lists and package cache stay as they are.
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

sources() {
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
    apt-get "${apt_opts[@]}" update >&2
    # apt fetches as its own unprivileged user where it may write.
    if id _apt >/dev/null 2>&1; then
        chown _apt "$src"
    fi
}
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=-
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -q)

# fetch_source PACKAGE=VERSION: one source package, unpacked in the work folder. Both are fetched
# before anything is built: dav1d alone is of no use, and builds for eight minutes.
fetch_source() {
    if ! (cd "$src" && apt-get "${apt_opts[@]}" source "$1" >&2); then
        log "Debian's archive did not give the source package $1"
        exit 1
    fi
}
dav1d_source() { fetch_source "dav1d=$dav1d_version"; }
libavif_source() { fetch_source "libavif=$avif_version"; }

# dav1d builds with meson, which takes the cross compilers from a file of its own.
dav1d() {
    local triple=x86_64-w64-mingw32
    cat >"$work/meson-cross.txt" <<EOF
[binaries]
c = '$triple-gcc-posix'
cpp = '$triple-g++-posix'
ar = '$triple-ar'
strip = '$triple-strip'
windres = '$triple-windres'
nasm = 'nasm'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
    rm -rf "$work/dav1d"
    meson setup "$work/dav1d" "$src"/dav1d-*/ --cross-file "$work/meson-cross.txt" \
        --prefix "$prefix" --libdir lib --buildtype release --default-library static \
        -Denable_asm=true -Denable_tools=false -Denable_examples=false -Denable_tests=false \
        -Denable_docs=false >&2
    nice -n 19 ninja -C "$work/dav1d" -j "$jobs" >&2
    meson install -C "$work/dav1d" >&2
}

# libavif with dav1d as its only codec: the viewer decodes and never encodes.
libavif() {
    cmake -S "$src"/libavif-*/ -B "$work/avif" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DAVIF_CODEC_DAV1D=ON -DAVIF_LOCAL_DAV1D=OFF -DAVIF_CODEC_AOM=OFF -DAVIF_CODEC_RAV1E=OFF \
        -DAVIF_CODEC_SVT=OFF -DAVIF_CODEC_LIBGAV1=OFF -DAVIF_LOCAL_LIBYUV=OFF \
        -DAVIF_BUILD_APPS=OFF -DAVIF_BUILD_TESTS=OFF -DAVIF_BUILD_EXAMPLES=OFF \
        -DAVIF_ENABLE_WERROR=OFF >&2
    nice -n 19 cmake --build "$work/avif" -j "$jobs" >&2
    cmake --install "$work/avif" >&2
}

# The proof that the folder is usable: a static program, linked through libavif's pkg-config file
# as the viewer's build links it, decodes every frame of the project's AVIF seeds under Wine.
trial() {
    local check=$work/check exe dlls wine_prefix status seeds=$repo/fuzz/corpus-avif
    rm -rf "$check"
    mkdir -p "$check"
    cat >"$check/main.c" <<'EOF'
#include <avif/avif.h>
#include <stdio.h>

int main(int argc, char** argv) {
    int ok = avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_DECODE) != NULL;
    for (int i = 1; i < argc; ++i) {
        avifDecoder* decoder = avifDecoderCreate();
        avifResult result = avifDecoderSetIOFile(decoder, argv[i]);
        if (result == AVIF_RESULT_OK)
            result = avifDecoderParse(decoder);
        int frames = 0;
        while (result == AVIF_RESULT_OK && (result = avifDecoderNextImage(decoder)) == AVIF_RESULT_OK)
            ++frames;
        printf("%s: %d frames (%s)\n", argv[i], frames, avifResultToString(result));
        // A seed cut on purpose decodes some frames; every seed decodes its first.
        ok = ok && frames > 0;
        avifDecoderDestroy(decoder);
    }
    printf("libavif %s, %s: %s\n", avifVersion(),
           avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_DECODE), ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
EOF
    exe=$check/check.exe
    # shellcheck disable=SC2046 # the flags are words
    x86_64-w64-mingw32-gcc-posix -std=c11 -O2 -o "$exe" "$check/main.c" -static \
        $(pkg-config --static --cflags --libs libavif) >&2
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print tolower($3) }')
    if echo "$dlls" | grep -q -E '^(libstdc|libgcc|libwinpthread|libavif|libdav1d)'; then
        log "the test program needs DLLs of its own: $(echo "$dlls" | tr '\n' ' ')"
        exit 1
    fi
    cp "$seeds"/*.avif "$check/"
    wine_prefix=$(mktemp -d "${TMPDIR:-/tmp}/zoetrel-wine.XXXXXX")
    set +e
    (
        cd "$check"
        export WINEPREFIX=$wine_prefix WINEDEBUG=-all DISPLAY=
        export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
        wine "$exe" *.avif >&2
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
step sources
step dav1d_source
step libavif_source
step dav1d
step libavif
step trial

# The stamp: versions, each step's time (steps of an earlier, stopped run included), and the
# compilers' processor time in this run, which other builds on the machine do not inflate.
{
    echo "dav1d $dav1d_version, libavif $avif_version"
    cat "$work/times"
    times >"$work/cpu" # in this shell: a subshell would count none of the builds
    echo "this run: $(($(date +%s) - started)) s; processor time (user, system): $(tail -1 "$work/cpu")"
    echo "size: $(du -sh "$prefix" | cut -f1)"
} >"$work/stamp"
mv "$work/stamp" "$stamp"
rm -rf "$work"
log "$(tr '\n' ';' <"$stamp")"
echo "$prefix"
