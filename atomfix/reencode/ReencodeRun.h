// atomfix -reencode: the streams of the source that a PSP cannot play are
// decoded and encoded again by the encoding component into an intermediate
// MP4 beside the target, the rest copied; that file then takes the rewrite's
// PSP layout, and the result is judged before it replaces the target.
#pragma once

#include <cstdint>

#include "atomfix/MovieFile.h"
#include "atomfix/options/AtomfixCommandLine.h"
#include "atomfix/reencode/PspEncodeTarget.h"
#include "common/ReplacementFile.h"
#include "platform/Win32.h"

// S_FALSE when every stream of the source (an MP4) plays already: nothing
// is encoded and the caller rewrites the source as it would without the
// option. Otherwise the run's result, the target written whole or left as
// it was. movie carries the options and gets the intermediate file.
[[nodiscard]] HRESULT ReencodeForPsp(MovieFile& movie, const AtomfixCommandLine& commandLine);

// What an encode aims at: the system software to play on and the most
// video bit rate.
struct ReencodeAim {
  int version = kDefaultSystemSoftware;
  uint32_t videoKbit = 0;
};

// The aim from -firmware and -vkbit; a -firmware that is no version prints
// "Invalid arguments" and gives kAtomfixInvalidArguments.
[[nodiscard]] HRESULT ReencodeAimFrom(const AtomfixCommandLine& commandLine, ReencodeAim* aim);

// S_FALSE when every stream of the source (an MP4) plays already: the
// "copied" lines are printed and nothing is made. Otherwise encodes the
// source into intermediate, a hidden file made beside besidePath (which is
// not written), and prints each stream's fate; the intermediate is deleted
// when the caller discards it or on an interrupt, whatever happens.
[[nodiscard]] HRESULT EncodeBeside(const char* source, const char* besidePath, const ReencodeAim& aim,
                                   ReplacementFile& intermediate);

// Reads the encoded intermediate file into movie, whose title stays the
// source's name; fails (with its line) when it does not read back whole.
[[nodiscard]] HRESULT ReadEncoded(MovieFile& movie, const char* source, const char* intermediate);

// atomfix's own verdict and playback report on a written file, as "Output
// check:" lines; true when it plays on the aim's system software.
bool WrittenFilePlays(const char* path, int version);

// ReencodeForPsp with the aim read already: the target written whole or
// left as it was, or S_FALSE.
[[nodiscard]] HRESULT ReencodeToTarget(MovieFile& movie, const char* source, const char* target,
                                       const ReencodeAim& aim);
