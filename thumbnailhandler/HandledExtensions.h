// The file name extensions the thumbnail handler is registered for: those
// of the video containers the frame capture reads (SourceFormats.h). Single
// pictures keep the system's own thumbnails.
#pragma once

#include <span>

namespace thumbnailhandler {

struct HandledExtension {
  const char* extension;  // with its dot, lower case
  const char* demuxer;    // the allow list's name of the container
};

std::span<const HandledExtension> HandledExtensions();

}  // namespace thumbnailhandler
