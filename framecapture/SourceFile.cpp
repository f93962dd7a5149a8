#include "framecapture/SourceFile.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "framecapture/FrameCaptureInterface.h"

namespace framecapture {

[[nodiscard]] HRESULT CheckSourceFile(const char* path) {
  std::filesystem::path file;
  try {
    file = std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(path)));
  } catch (const std::system_error&) {
    // On Windows the name is converted to UTF-16, which bytes that are no
    // UTF-8 do not survive: they name no file.
    return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
  }
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  switch (status.type()) {
    case std::filesystem::file_type::regular:
      return S_OK;
    case std::filesystem::file_type::not_found:
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case std::filesystem::file_type::directory:
    case std::filesystem::file_type::none:  // could not be examined
      return E_ACCESSDENIED;
    default:
      return kFrameCaptureNotAFile;
  }
}

}  // namespace framecapture
