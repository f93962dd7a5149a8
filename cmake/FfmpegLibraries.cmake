# The FFmpeg the frame-capture component links, as the target
# framecapture_ffmpeg: the system's shared libraries, found by pkg-config (the
# default, and what the Debian package depends on; on Windows the static
# libraries whose pkg-config files the Windows build names), or, on Linux with
# -DATOMFIX_FFMPEG=bundled, the trimmed static FFmpeg that
# `scripts/windows/third-party.sh ffmpeg-linux` builds from Debian's source
# package: the Windows build's FFmpeg, built for this machine, which spares
# every run the loading of the system FFmpeg's many shared objects.
include_guard(GLOBAL)

set(ATOMFIX_FFMPEG "system" CACHE STRING "FFmpeg of the frame-capture component: system or bundled")
set_property(CACHE ATOMFIX_FFMPEG PROPERTY STRINGS system bundled)
find_package(PkgConfig REQUIRED)
add_library(framecapture_ffmpeg INTERFACE)

if(ATOMFIX_FFMPEG STREQUAL "bundled" AND NOT WIN32)
  execute_process(
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/windows/third-party.sh ffmpeg-linux
    OUTPUT_VARIABLE ATOMFIX_FFMPEG_PREFIX
    RESULT_VARIABLE built
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT built EQUAL 0 OR NOT EXISTS "${ATOMFIX_FFMPEG_PREFIX}/lib/pkgconfig/libavcodec.pc")
    message(FATAL_ERROR "the bundled FFmpeg could not be built (scripts/windows/third-party.sh ffmpeg-linux)")
  endif()
  set(ENV{PKG_CONFIG_PATH} "${ATOMFIX_FFMPEG_PREFIX}/lib/pkgconfig")
  pkg_check_modules(BUNDLED_FFMPEG REQUIRED libavformat libavcodec libswscale libavutil)
  target_include_directories(framecapture_ffmpeg INTERFACE ${BUNDLED_FFMPEG_STATIC_INCLUDE_DIRS})
  target_link_directories(framecapture_ffmpeg INTERFACE ${BUNDLED_FFMPEG_STATIC_LIBRARY_DIRS})
  target_link_libraries(framecapture_ffmpeg INTERFACE ${BUNDLED_FFMPEG_STATIC_LIBRARIES})
  message(STATUS "frame capture: bundled FFmpeg from ${ATOMFIX_FFMPEG_PREFIX}")
elseif(ATOMFIX_FFMPEG STREQUAL "system" OR WIN32)
  pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
  target_link_libraries(framecapture_ffmpeg INTERFACE PkgConfig::FFMPEG)
else()
  message(FATAL_ERROR "ATOMFIX_FFMPEG must be system or bundled, not ${ATOMFIX_FFMPEG}")
endif()
