// The component's own copies of the system identifiers it compares against.
// The platform library defines the same values for the programs; the
// component keeps its own so the module depends on nothing but FFmpeg.
#pragma once

#include "platform/Win32.h"

namespace framecapture {

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID kIidUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000001-0000-0000-C000-000000000046}
inline constexpr IID kIidClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {56A8689A-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID kIidMediaSample = {
    0x56A8689A, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {E436EB7D-524F-11CE-9F53-0020AF0BA770}
inline constexpr GUID kSubtypeRgb24 = {
    0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {00000001-0000-0010-8000-00AA00389B71}
inline constexpr GUID kSubtypePcm = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID kGuidNull = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

inline constexpr HRESULT kAbort = static_cast<HRESULT>(0x80004004L);  // E_ABORT

}  // namespace framecapture
