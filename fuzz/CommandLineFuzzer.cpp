// The command-line tokenizer and the option tables of both programs on
// arbitrary text (up to the first zero byte, as a real command line ends).
#include <cstddef>
#include <cstdint>
#include <string>

#include "atomfix/options/AtomfixCommandLine.h"
#include "common/CommandLine.h"
#include "common/ObjectPool.h"
#include "common/TextString.h"
#include "fuzz/FuzzSupport.h"
#include "thumbnailer/ThumbnailerOptions.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::SilenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  StringPool tokens;
  SplitCommandLine(&tokens, text.c_str());
  AtomfixCommandLine atomfix;
  (void)atomfix.ParseText(text.c_str());  // always S_OK; only a crash counts here
  ThumbnailerOptions thumbnailer;
  thumbnailer.Parse(text.c_str());
  return 0;
}
