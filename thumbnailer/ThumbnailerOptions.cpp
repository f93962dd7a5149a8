#include "thumbnailer/ThumbnailerOptions.h"

#include "common/CommandLine.h"

void ThumbnailerOptions::Parse(const char* commandLine) {
  // A value goes to every waiting option in this order.
  const OptionEntry table[] = {
      TextOption("config", &config),   TextOption("map", &map),
      NumberOption("width", &width),   NumberOption("height", &height),
      TextOption("source", &source),   TextOption("target", &target),
      NumberOption("maxsize", &maxsize), NumberOption("quant", &quant),
      NumberOption("size", &size),
  };
  ApplyCommandLineOptions(commandLine, table);
}
