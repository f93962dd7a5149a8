// The names a video takes on the stick: numbered in MP_ROOT, the source's
// own in VIDEO, both such that FAT32 and the handheld take them.
#pragma once

#include <cstdint>
#include <string>

// Numbers run from 1 to 99999, five digits with leading zeros.
constexpr uint32_t kLargestStickNumber = 99999;

// "M4V00042": the prefix and the number in five digits.
std::string NumberedStem(const char* prefix, uint32_t number);

// The number of a name that is prefix, five digits and one of the two
// extensions (ignoring the case of ASCII letters, as FAT does): "M4V00042.MP4"
// gives 42; 0 for any other name.
uint32_t NumberOfName(const char* name, const char* prefix, const char* videoExtension,
                      const char* thumbnailExtension);

// The source's file name without its folder (split as the system splits
// paths) and its extension, made safe
// for FAT32 and Windows: each of \ / : * ? " < > | and every control
// character becomes '_', trailing dots and spaces go, a reserved device name
// (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension) gets a leading
// '_', and the stem is cut (on a character boundary) to 200 bytes so that
// a suffix and the extension still fit the 255 a name may have. "VIDEO"
// when nothing is left.
std::string FatSafeStem(const char* sourcePath);

// The stem of the attempt'th try for a unique name: the stem itself first,
// then "stem (2)", "stem (3)", ...
std::string UniqueStemCandidate(const std::string& stem, uint32_t attempt);
