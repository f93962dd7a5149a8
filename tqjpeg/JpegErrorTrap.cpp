/*
 * Routes libjpeg's error callbacks into the trap: fatal errors and corrupt-data warnings end in
 * Fail, which stores a result and jumps back into Run.
 */
#include "tqjpeg/JpegErrorTrap.h"

#include <type_traits>

#include "tqjpeg/TqJpeg.h"

static_assert(std::is_standard_layout_v<JpegErrorTrap>, "the manager must sit at offset 0");

namespace {

void ExitThroughTrap(j_common_ptr info) {
  JpegErrorTrap* trap = JpegErrorTrap::Of(info);
  trap->Fail(info->err->msg_code == JERR_OUT_OF_MEMORY ? kTqJpegOutOfMemory : kTqJpegCodecError);
}

void EmitThroughTrap(j_common_ptr info, int level) {
  // Warnings have level -1; trace messages, 0 and up, return and the codec carries on.
  if (level < 0) JpegErrorTrap::Of(info)->Fail(kTqJpegCodecError);
}

// The module prints nothing; its caller owns the console.
void DiscardMessage(j_common_ptr) {}

}  // namespace

void JpegErrorTrap::Attach(jpeg_common_struct* info) {
  // Fills in every handler, so the three overrides must come after it.
  info->err = jpeg_std_error(&manager);
  manager.error_exit = ExitThroughTrap;
  manager.emit_message = EmitThroughTrap;
  manager.output_message = DiscardMessage;
  failure = kTqJpegCodecError;
}

void JpegErrorTrap::Fail(int32_t result) {
  failure = result;
  std::longjmp(jump, 1);
}
