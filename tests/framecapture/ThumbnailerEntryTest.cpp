// The desktop entry the package installs for the thumbnail clients: its
// command line, and its MIME types held against the component's container
// allow list both ways, so that neither can grow without the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framecapture/SourceFormats.h"

namespace {

// What each allowed demuxer reads, as shared-mime-info names those files.
// An empty list: the demuxer's files have no type of their own here, or
// belong to the desktop's picture thumbnailers.
const std::map<std::string, std::vector<std::string>> kTypesOfDemuxer = {
    {"mov", {"video/mp4", "video/quicktime", "video/3gpp", "video/3gpp2"}},
    {"matroska", {"video/x-matroska", "video/webm"}},
    {"avi", {"video/x-msvideo"}},
    {"mpegts", {"video/mp2t"}},
    {"mpeg", {"video/mpeg"}},
    {"flv", {"video/x-flv"}},
    {"live_flv", {}},  // FLV files too, recorded from a stream
    {"asf", {"video/x-ms-wmv", "application/vnd.ms-asf"}},
    {"ogg", {"video/ogg", "video/x-ogm+ogg", "video/x-theora+ogg"}},
    // Raw elementary streams: shared-mime-info has no type for them.
    {"h264", {}},
    {"hevc", {}},
    // Single pictures: the desktop's picture thumbnailers own these types.
    {"jpeg_pipe", {}},
    {"png_pipe", {}},
    {"bmp_pipe", {}},
    {"gif", {}},
    {"webp_pipe", {}},
    {"tiff_pipe", {}},
};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// The entry's keys and values (one group, as the clients read it).
std::map<std::string, std::string> ReadEntry() {
  std::ifstream in(std::string(TEST_SOURCE_DIR) + "/packaging/atomfix-thumbnailer.thumbnailer");
  std::map<std::string, std::string> keys;
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "[Thumbnailer Entry]");
  while (std::getline(in, line)) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

TEST(ThumbnailerEntry, RunsTheInstalledToolForAPngOfTheAskedSize) {
  const std::map<std::string, std::string> entry = ReadEntry();
  EXPECT_EQ(entry.at("TryExec"), "thumbnailer");
  EXPECT_EQ(entry.at("Exec"), "thumbnailer -source %i -target %o -size %s");
}

TEST(ThumbnailerEntry, TypesMatchTheContainerAllowList) {
  const std::vector<std::string> demuxers = Split(framecapture::SourceDemuxers(), ',');
  std::set<std::string> expected;
  for (const std::string& demuxer : demuxers) {
    const auto types = kTypesOfDemuxer.find(demuxer);
    ASSERT_NE(types, kTypesOfDemuxer.end()) << "no MIME types stated for the allowed demuxer " << demuxer;
    expected.insert(types->second.begin(), types->second.end());
  }
  for (const auto& [demuxer, types] : kTypesOfDemuxer) {
    EXPECT_NE(std::find(demuxers.begin(), demuxers.end(), demuxer), demuxers.end())
        << demuxer << " is not on the allow list, yet its types would be claimed";
  }
  const std::vector<std::string> listed = Split(ReadEntry().at("MimeType"), ';');
  const std::set<std::string> claimed(listed.begin(), listed.end());
  EXPECT_EQ(claimed.size(), listed.size()) << "a type is listed twice";
  EXPECT_EQ(claimed, expected);
}

// Each claimed type is one the desktop's MIME database knows by that name
// (a misspelt type would silently never match a file).
TEST(ThumbnailerEntry, TypesAreKnownToTheMimeDatabase) {
  std::ifstream types("/usr/share/mime/types");
  if (!types) GTEST_SKIP() << "shared-mime-info is not installed";
  std::set<std::string> known;
  for (std::string line; std::getline(types, line);) known.insert(line);
  for (const std::string& type : Split(ReadEntry().at("MimeType"), ';'))
    EXPECT_TRUE(known.count(type) == 1) << type;
}

}  // namespace
