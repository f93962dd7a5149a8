// The thumbnailer's settings, as its command line gives them.
#pragma once

#include <cstdint>
#include <string>

#include "common/TextString.h"

// A plain record owned by the entry routine for one run. Texts are absent
// until an option assigns them; an assigned text may be empty.
struct ThumbnailerOptions {
  TextString config;          // stored; nothing reads it
  TextString source;          // the video to take the frame from; required
  TextString target;          // the JPEG (or, named *.png, PNG) file to write; absent: none is made
  int32_t width = 160;        // frame width in pixels
  int32_t height = 120;       // frame height in pixels
  int32_t size = 0;           // when 1 or more: the longest side, shape kept, in place of width and height
  int32_t maxsize = 16000;    // largest JPEG accepted, in bytes
  int32_t quant = 2;          // first quantizer scale tried
  TextString map;             // stored; nothing reads it
  int32_t helpWanted = 0;     // 1: print the usage and do nothing else
  int32_t versionWanted = 0;  // 1: print the versions and do nothing else

  // Applies a raw command line whose first token is the program's path, with
  // the option words "source", "target", "size", "width", "height",
  // "maxsize", "quant", "config", "map", and the flags "help" ("h", "?") and
  // "version". Never fails: a wrong word or a missing value leaves the
  // default, and a line that cannot be split leaves them all.
  void Parse(const char* commandLine);

  // The text -help prints: the synopsis, one line per option of the table
  // the parser applies (its value and default), the exit statuses and where
  // the manual is. Every line ends in a line feed.
  static std::string Usage();
};
