// The thumbnail handler's class id, and the shell's key under which a file
// type names its thumbnail handler (IThumbnailProvider's interface id).
#pragma once

#include <windows.h>

namespace thumbnailhandler {

// {60549C34-CDFD-48C5-B818-D348180CC0CA}
inline constexpr CLSID kClsidVideoThumbnailProvider = {
    0x60549C34, 0xCDFD, 0x48C5, {0xB8, 0x18, 0xD3, 0x48, 0x18, 0x0C, 0xC0, 0xCA}};

inline constexpr wchar_t kThumbnailHandlerKey[] = L"{E357FCCD-A995-4576-B01F-234630154E96}";

}  // namespace thumbnailhandler
