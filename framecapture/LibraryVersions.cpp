/*
 * Asks the loaded FFmpeg libraries for their packed version numbers and turns each into a dotted
 * line, placed below the component's own version and FFmpeg's version text.
 */
#include "framecapture/LibraryVersions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

namespace framecapture {

namespace {

// FFmpeg's libraries pack major, minor and micro into one number.
std::string VersionLine(const char* library, unsigned version) {
  // The packing is major << 16 | minor << 8 | micro, so 0x3C0301 is printed as 60.3.1.
  return std::string(library) + " " + std::to_string(AV_VERSION_MAJOR(version)) + "." +
         std::to_string(AV_VERSION_MINOR(version)) + "." + std::to_string(AV_VERSION_MICRO(version)) + "\n";
}

}  // namespace

std::string LibraryVersionsText() {
  return std::string("framecapture ") + PACKAGE_VERSION_TEXT + "\n" + "FFmpeg " + av_version_info() + "\n" +
         VersionLine("libavformat", avformat_version()) + VersionLine("libavcodec", avcodec_version()) +
         VersionLine("libswscale", swscale_version()) + VersionLine("libavutil", avutil_version());
}

}  // namespace framecapture
