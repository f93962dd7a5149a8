#include "SourceFile.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "FrameCaptureInterface.h"

namespace framecapture {

[[nodiscard]] HRESULT CheckSourceFile(const char* path) {
  const std::u8string text(reinterpret_cast<const char8_t*>(path));
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(text, error);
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
