/*
 * Pairs each file extension with a demuxer name: RegisterHandler skips an entry whose demuxer
 * FFmpeg lacks, while UnregisterHandler walks them all.
 */
#include "thumbnailhandler/HandledExtensions.h"

namespace thumbnailhandler {

namespace {

// Unregistering visits only these extensions, so dropping a row leaves its existing registry
// entries behind.
constexpr HandledExtension kHandledExtensions[] = {
    {".mp4", "mov"},      {".m4v", "mov"},       {".mov", "mov"},   {".3gp", "mov"},   {".3g2", "mov"},
    {".mkv", "matroska"}, {".webm", "matroska"}, {".avi", "avi"},   {".ts", "mpegts"}, {".m2ts", "mpegts"},
    {".mts", "mpegts"},   {".mpg", "mpeg"},      {".mpeg", "mpeg"}, {".vob", "mpeg"},  {".flv", "flv"},
    {".wmv", "asf"},      {".asf", "asf"},       {".ogv", "ogg"},   {".h264", "h264"}, {".264", "h264"},
    {".hevc", "hevc"},    {".h265", "hevc"},
};

}  // namespace

std::span<const HandledExtension> HandledExtensions() { return kHandledExtensions; }

}  // namespace thumbnailhandler
