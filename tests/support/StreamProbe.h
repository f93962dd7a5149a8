// What ffprobe and ffmpeg read from a file, for end-to-end tests that check
// an output by its properties.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The MD5 of every packet of one stream ("v:0", "a:0"), in file order.
std::vector<std::string> PacketHashes(const std::string& file, const std::string& stream);
// One field of every packet of one stream ("pts_time", "size"), in file order.
std::vector<std::string> PacketFields(const std::string& file, const std::string& stream,
                                      const std::string& field);
// One field of the stream ("duration", "start_time"); empty when there is none.
std::string StreamField(const std::string& file, const std::string& stream, const std::string& field);
// Everything ffmpeg says while decoding the whole file: nothing at all for
// a clean file.
std::string DecodeErrors(const std::string& file);

}  // namespace testsupport
