#!/usr/bin/env bash
# Builds the libraries the Windows modules link statically, from Debian's own
# source packages (Debian has no mingw builds of them): libjpeg-turbo for
# tqjpeg.dll, libpng for tqpng.dll (over zlib, of which Debian does ship a
# mingw build, libz-mingw-w64-dev), a trimmed FFmpeg (the demuxers,
# decoders and parsers of the formats the thumbnailer reads, and swscale) for
# framecapture.dll and, for pspencoder.dll, the same FFmpeg with the sound
# decoders, the MP4 muxer, the filters of the encoder's chains, libswresample,
# FFmpeg's AAC encoder and libx264 (built here too, as is zimg for the wide-
# colour filter zscale). With libx264 in it FFmpeg is under the GPL.
# `ffmpeg-linux` builds the same trimmed FFmpeg for this machine instead
# (static, position-independent), for the Linux build's -DATOMFIX_FFMPEG=bundled,
# into ${XDG_CACHE_HOME:-$HOME/.cache}/atomfix-ffmpeg.
#
# Each library is built once per source version and build recipe into
#   ${XDG_CACHE_HOME:-$HOME/.cache}/atomfix-win/<library>-<version>-r<recipe>
# (outside the clone, so a fresh clone reuses it) and the script prints one
# such install prefix per line. The version is the one of the library's
# Debian development package installed on this machine, so the Windows build
# gets the same source, security fixes included, as the Linux build.
# Fetching a source needs root (for the deb-src entry and apt-get update).
set -euo pipefail

cache=${ATOMFIX_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/atomfix-win}
triplet=x86_64-w64-mingw32
# Raised whenever the configure options or the installed files change, so a
# cache made by an older recipe is not taken for a current one.
recipe=3
# ATOMFIX_JOBS caps the parallel jobs on a shared machine.
jobs=${ATOMFIX_JOBS:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/../../cmake/mingw-w64-x86_64.cmake
mkdir -p "$cache"
log() { echo "third-party: $*" >&2; }

# The source version of a Debian package installed here, epoch dropped.
source_version() {
  local version
  version=$(dpkg-query -W -f='${source:Version}' "$1")
  echo "${version#*:}"
}

# Debian's deb-src entries mirroring the deb entries of the Debian archive,
# in a file of our own, so `apt-get source` works on a machine set up for
# binary packages only.
deb_src_ready=""
add_deb_src_entries() {
  [ -z "$deb_src_ready" ] || return 0
  local entries=/etc/apt/sources.list.d/atomfix-win-deb-src.sources
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  local sources
  sources=$(
    # deb822 stanzas of the Debian archive, their Types made deb-src ...
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && [ "$f" != "$entries" ] || continue
      awk 'BEGIN { RS = ""; ORS = "\n\n" }
           /URIs:[^\n]*debian\.org/ && /Types:[^\n]*deb/ {
             sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
    done
    # ... and the one-line entries of sources.list, in deb822 form.
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      awk '$1 == "deb" && $0 ~ /debian\.org/ {
             i = 2
             if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
             comps = ""; for (j = i + 2; j <= NF; j++) comps = comps " " $j
             printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:%s\n\n", $i, $(i + 1), comps }' "$f"
    done
  )
  [ -n "$sources" ] || { log "no Debian archive entries found in /etc/apt"; return 1; }
  printf '%s\n' "$sources" | $sudo tee "$entries" >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq </dev/null
  deb_src_ready=yes
}

# A cache folder may be moved or copied (a cold build made elsewhere, a cache
# restored by CI): its pkg-config files then name their prefix through
# ${pcfiledir}, never the absolute folder they were installed to.
make_relocatable() {
  local prefix=$1 pc old
  for pc in "$prefix"/lib/pkgconfig/*.pc; do
    [ -f "$pc" ] || continue
    old=$(sed -n 's/^prefix=//p' "$pc" | head -n 1)
    [ -n "$old" ] && [ "$old" != '${pcfiledir}/../..' ] || continue
    sed -i "s|$old|\${pcfiledir}/../..|g" "$pc"
  done
}

# fetch_source <source package> <its installed development package>: the
# unpacked Debian source of the installed version, patches applied; prints
# its folder.
fetch_source() {
  local package=$1 development=$2
  local folder=$cache/src/$package-$(source_version "$development")
  if [ ! -f "$folder.fetched" ]; then
    add_deb_src_entries
    rm -rf "$cache/src/fetch-$package" "$folder"
    mkdir -p "$cache/src/fetch-$package"
    local version
    version=$(dpkg-query -W -f='${source:Version}' "$development")
    log "fetching the $package $version source"
    (cd "$cache/src/fetch-$package" &&
      DEBIAN_FRONTEND=noninteractive apt-get source -qq -o APT::Sandbox::User=root "$package=$version" \
        </dev/null >/dev/null)
    local unpacked
    unpacked=$(find "$cache/src/fetch-$package" -mindepth 1 -maxdepth 1 -type d | head -1)
    [ -n "$unpacked" ] || { log "apt-get source $package gave no folder"; return 1; }
    mv "$unpacked" "$folder"
    rm -rf "$cache/src/fetch-$package"
    touch "$folder.fetched"
  fi
  echo "$folder"
}

# install_licenses <prefix> <source folder> <files...>: the licence texts go
# with the library, for the package that links it.
install_licenses() {
  local prefix=$1 source=$2
  shift 2
  mkdir -p "$prefix/share/licenses"
  local file
  for file in "$@"; do cp "$source/$file" "$prefix/share/licenses/"; done
}

build_libjpeg_turbo() {
  local version prefix
  version=$(source_version libjpeg62-turbo-dev)
  prefix=$cache/libjpeg-turbo-$version-r$recipe
  if [ ! -f "$prefix/.built" ]; then
    local source
    source=$(fetch_source libjpeg-turbo libjpeg62-turbo-dev)
    log "building libjpeg-turbo $version"
    rm -rf "$prefix" "$cache/build/libjpeg-turbo"
    cmake -S "$source" -B "$cache/build/libjpeg-turbo" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
      -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON >/dev/null
    cmake --build "$cache/build/libjpeg-turbo" -j"$jobs" >/dev/null
    cmake --install "$cache/build/libjpeg-turbo" >/dev/null
    install_licenses "$prefix" "$source" LICENSE.md README.ijg
    rm -rf "$cache/build/libjpeg-turbo"
    touch "$prefix/.built"
  fi
  make_relocatable "$prefix"
  echo "$prefix"
}

# libpng, static, over Debian's static mingw zlib, whose licence goes with it.
build_libpng() {
  local version prefix
  version=$(source_version libpng-dev)
  prefix=$cache/libpng-$version-r$recipe
  if [ ! -f "$prefix/.built" ]; then
    local source sysroot=/usr/$triplet
    source=$(fetch_source libpng1.6 libpng-dev)
    log "building libpng $version"
    rm -rf "$prefix" "$cache/build/libpng"
    cmake -S "$source" -B "$cache/build/libpng" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
      -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_INCLUDE_DIR="$sysroot/include" \
      -DZLIB_LIBRARY="$sysroot/lib/libz.a" >/dev/null
    cmake --build "$cache/build/libpng" -j"$jobs" >/dev/null
    cmake --install "$cache/build/libpng" >/dev/null
    install_licenses "$prefix" "$source" LICENSE
    cp /usr/share/doc/libz-mingw-w64-dev/copyright "$prefix/share/licenses/zlib-copyright"
    rm -rf "$cache/build/libpng"
    touch "$prefix/.built"
  fi
  # Libs.private names zlib already; the sysroot's zlib.pc lies outside the
  # folders pkg-config is given, so the requirement would fail the lookup.
  sed -i '/^Requires.private: zlib$/d' "$prefix"/lib/pkgconfig/libpng*.pc
  make_relocatable "$prefix"
  echo "$prefix"
}

# x264, static, with its assembly (nasm); the library only, under the GPL.
build_x264() {
  local version prefix
  version=$(source_version libx264-164)
  prefix=$cache/x264-$version-r$recipe
  if [ ! -f "$prefix/.built" ]; then
    local source
    source=$(fetch_source x264 libx264-164)
    log "building x264 $version"
    rm -rf "$prefix" "$cache/build/x264"
    mkdir -p "$cache/build/x264"
    (cd "$cache/build/x264" &&
      "$source/configure" --prefix="$prefix" --host=$triplet --cross-prefix=$triplet- \
        --enable-static --disable-cli --disable-opencl --disable-avs --disable-swscale \
        --disable-lavf --disable-ffms --disable-gpac --disable-lsmash --enable-strip >configure.log 2>&1 ||
        { tail -20 configure.log >&2; exit 1; }
      make -j"$jobs" >build.log 2>&1 || { tail -40 build.log >&2; exit 1; }
      make install-lib-static >/dev/null)
    install_licenses "$prefix" "$source" COPYING
    rm -rf "$cache/build/x264"
    touch "$prefix/.built"
  fi
  make_relocatable "$prefix"
  echo "$prefix"
}

# zimg (the scaling and colour library under FFmpeg's zscale), static.
build_zimg() {
  local version prefix
  version=$(source_version libzimg2)
  prefix=$cache/zimg-$version-r$recipe
  if [ ! -f "$prefix/.built" ]; then
    local source
    source=$(fetch_source zimg libzimg2)
    log "building zimg $version"
    rm -rf "$prefix" "$cache/build/zimg"
    # Debian's source ships no configure script.
    if [ ! -x "$source/configure" ]; then
      bash "$here/../install-deps.sh" autoconf automake libtool >&2
      (cd "$source" && autoreconf -fi >/dev/null 2>&1)
    fi
    mkdir -p "$cache/build/zimg"
    (cd "$cache/build/zimg" &&
      "$source/configure" --prefix="$prefix" --host=$triplet CC=$triplet-gcc-posix CXX=$triplet-g++-posix \
        --enable-static --disable-shared --disable-testapp --disable-example --disable-unit-test \
        >configure.log 2>&1 || { tail -20 configure.log >&2; exit 1; }
      make -j"$jobs" >build.log 2>&1 || { tail -40 build.log >&2; exit 1; }
      make install >/dev/null)
    install_licenses "$prefix" "$source" COPYING
    rm -rf "$cache/build/zimg"
    touch "$prefix/.built"
  fi
  make_relocatable "$prefix"
  echo "$prefix"
}

# What the trimmed FFmpeg holds, for Windows and Linux alike: the demuxers,
# decoders and parsers of the formats the thumbnailer reads, and swscale.
ffmpeg_components=(
  --enable-static --disable-shared --disable-everything --disable-programs --disable-doc
  --disable-network --disable-autodetect --disable-debug
  --disable-avdevice --disable-avfilter --disable-swresample --disable-postproc
  --enable-avformat --enable-avcodec --enable-swscale --enable-protocol=file
  --enable-demuxer=mov,matroska,avi,mpegts,flv
  --enable-decoder=h264,hevc,mpeg4,h263,mpeg1video,mpeg2video,vp8,vp9,mjpeg
  --enable-parser=h264,hevc,mpeg4video,h263,mpegvideo,vp8,vp9,mjpeg
)

# build_ffmpeg_into <prefix> <configure options for the target...>: the
# target's options come last, so they may enable what the shared ones leave out.
build_ffmpeg_into() {
  local prefix=$1
  shift
  if [ ! -f "$prefix/.built" ]; then
    local source
    source=$(fetch_source ffmpeg libavcodec-dev)
    log "building a trimmed FFmpeg $(source_version libavcodec-dev) into $prefix"
    rm -rf "$prefix" "$cache/build/ffmpeg"
    mkdir -p "$cache/build/ffmpeg"
    (cd "$cache/build/ffmpeg" &&
      "$source/configure" --prefix="$prefix" "${ffmpeg_components[@]}" "$@" >configure.log 2>&1 ||
        { tail -20 configure.log >&2; exit 1; }
      make -j"$jobs" >build.log 2>&1 || { tail -40 build.log >&2; exit 1; }
      make install >/dev/null)
    install_licenses "$prefix" "$source" LICENSE.md COPYING.LGPLv2.1
    case " $* " in *" --enable-gpl "*) install_licenses "$prefix" "$source" COPYING.GPLv2 ;; esac
    rm -rf "$cache/build/ffmpeg"
    touch "$prefix/.built"
  fi
  make_relocatable "$prefix"
  echo "$prefix"
}

# What the Windows FFmpeg holds besides, for the encoding component: the sound
# decoders and parsers of the sources it re-encodes, the MP4 muxer, the
# filters of its picture and sound chains (zscale over zimg for wide colour),
# libswresample under aresample, FFmpeg's AAC encoder and libx264, which
# makes the whole FFmpeg GPL.
ffmpeg_encoding_components=(
  --enable-gpl --enable-libx264 --enable-libzimg --enable-avfilter --enable-swresample
  --enable-muxer=mp4 --enable-encoder=libx264,aac
  --enable-decoder=aac,ac3,eac3,mp1,mp2,mp3,opus,vorbis,flac,pcm_s16le,pcm_s16be,pcm_s24le,pcm_u8,pcm_f32le
  --enable-parser=aac,ac3,mpegaudio,opus,vorbis,flac
  --enable-filter=buffer,buffersink,abuffer,abuffersink,format,aformat,aresample,scale,setsar,pad,fps
  --enable-filter=zscale,tonemap,yadif,transpose,hflip,vflip
)

build_ffmpeg() {
  local x264 zimg prefix=$cache/ffmpeg-$(source_version libavcodec-dev)-r$recipe
  x264=$(build_x264)
  zimg=$(build_zimg)
  PKG_CONFIG_LIBDIR=$x264/lib/pkgconfig:$zimg/lib/pkgconfig \
  build_ffmpeg_into "$prefix" \
    --target-os=mingw32 --arch=x86_64 --enable-cross-compile \
    --cross-prefix=$triplet- --cc=$triplet-gcc-posix --cxx=$triplet-g++-posix --enable-w32threads \
    --pkg-config=pkg-config --pkg-config-flags=--static "${ffmpeg_encoding_components[@]}" >/dev/null
  # FFmpeg's pkg-config files name the libraries it links by their folders;
  # those are its siblings in the cache, and move with it.
  local library
  for library in "$x264" "$zimg"; do
    sed -i "s|$library/|\${pcfiledir}/../../../$(basename "$library")/|g" "$prefix"/lib/pkgconfig/*.pc
  done
  echo "$prefix"
}

# The Linux build's: its own cache folder and recipe number, position-
# independent code for the shared module that links it, POSIX threads.
linux_recipe=1
build_ffmpeg_linux() {
  local linux_cache=${ATOMFIX_FFMPEG_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/atomfix-ffmpeg}
  mkdir -p "$linux_cache"
  # FFmpeg's x86 assembly needs nasm (and the source dpkg-dev).
  bash "$here/../install-deps.sh" nasm dpkg-dev >&2
  build_ffmpeg_into "$linux_cache/ffmpeg-$(source_version libavcodec-dev)-r$linux_recipe" \
    --enable-pic --enable-pthreads
}

case "${1:-all}" in
  libjpeg-turbo) build_libjpeg_turbo ;;
  libpng) build_libpng ;;
  x264) build_x264 ;;
  zimg) build_zimg ;;
  ffmpeg) build_ffmpeg ;;
  ffmpeg-linux) build_ffmpeg_linux ;;
  all) build_libjpeg_turbo && build_libpng && build_x264 && build_zimg && build_ffmpeg ;;
  *) echo "usage: third-party.sh [libjpeg-turbo|libpng|x264|zimg|ffmpeg|ffmpeg-linux|all]" >&2; exit 2 ;;
esac
