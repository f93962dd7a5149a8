// Which containers the component reads, and how far FFmpeg may probe one.
//
// The demuxer is chosen only among the containers people keep video in:
// MP4/QuickTime/3GP, Matroska/WebM, AVI, MPEG-TS, MPEG-PS, FLV, ASF/WMV,
// Ogg, raw H.264 and HEVC streams, and single pictures (JPEG, PNG, BMP, GIF,
// WebP, TIFF). None of them needs a file but the source. Playlists and
// manifests (HLS, DASH), concatenation and packaging lists, subtitle indexes
// naming their data file, and numbered picture sequences are refused: a file
// that FFmpeg takes for one of those, or for any kind not listed, is not
// media to the component.
#pragma once

#include "framecapture/FfmpegOwners.h"

namespace framecapture {

// The demuxer names, comma-separated, as FFmpeg's format_whitelist takes them.
const char* SourceDemuxers();

// A new dictionary of the settings avformat_open_input gets for a source (the
// allow list, the probe's size and duration, no external references), or
// null when there was no memory for it. The caller frees it.
AVDictionary* SourceOpenSettings();

// The container of the file io reads, among SourceDemuxers(), or null. The
// name's extension helps, as FFmpeg's own probe lets it; where it makes FFmpeg
// choose a demuxer that is not allowed (a picture named .jpg is taken for
// "image2", which reads files by name), the bytes alone decide, unless the
// name is a numbered pattern. io is left at the file's start.
const AVInputFormat* ProbeSourceFormat(AVIOContext* io, const char* path);

// The format context's io_open: every open by name after the source's own
// is refused, whatever the name and protocol.
int RefuseFurtherOpens(AVFormatContext* format, AVIOContext** io, const char* url, int flags,
                       AVDictionary** options);

}  // namespace framecapture
