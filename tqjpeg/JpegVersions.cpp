#include "tqjpeg/JpegVersions.h"

#include "tqjpeg/LibJpeg.h"

namespace {

#define TQJPEG_TEXT_OF(token) #token
#define TQJPEG_TEXT(macro) TQJPEG_TEXT_OF(macro)

// The loaded library's own message, up to its first line end; empty when
// the library's table has no such message.
std::string LibraryMessage(const jpeg_error_mgr& manager, int code) {
  if (code > manager.last_jpeg_message || manager.jpeg_message_table[code] == nullptr) return {};
  const std::string message = manager.jpeg_message_table[code];
  return message.substr(0, message.find('\n'));
}

}  // namespace

std::string JpegVersionsText() {
  // The standard error manager is only filled in here, never attached to a
  // codec object, so no error of it can end the process.
  jpeg_error_mgr manager;
  jpeg_std_error(&manager);
  return std::string("tqjpeg ") + PACKAGE_VERSION_TEXT + "\n" + "libjpeg-turbo " +
         TQJPEG_TEXT(LIBJPEG_TURBO_VERSION) + " (built with)\n" + "libjpeg " +
         LibraryMessage(manager, JMSG_VERSION) + " (loaded: " + LibraryMessage(manager, JMSG_COPYRIGHT) +
         ")\n";
}
