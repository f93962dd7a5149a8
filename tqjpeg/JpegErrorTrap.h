// Turns every libjpeg error into a jump back to the caller's setjmp, with a
// result code, instead of the library's default of printing and exiting the
// process. Warnings about corrupt data count as errors too: a stream the
// decoder had to patch up is not the stream that was written.
//
// Whoever arms the trap must keep the frames between setjmp and the library
// call free of objects with destructors: longjmp skips them.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "tqjpeg/LibJpeg.h"
#include "tqjpeg/TqJpeg.h"

struct JpegErrorTrap {
  jpeg_error_mgr manager;  // first member: the library's err pointer is the trap's address
  std::jmp_buf jump;
  int32_t failure;

  // Installs the trap as the error manager of `info`; call before
  // jpeg_create_compress / jpeg_create_decompress.
  void Attach(jpeg_common_struct* info);

  // Jumps to the armed setjmp with `result` as the failure to report.
  [[noreturn]] void Fail(int32_t result);

  // Arms the trap, runs body (which creates the codec object in `info` and
  // works with it) and destroys the object, also after a jump. Returns
  // kTqJpegOk or the failure that jumped. body must keep to the rule above.
  template <typename Body>
  int32_t Run(jpeg_common_struct* info, Body&& body) {
    if (setjmp(jump) != 0) {
      jpeg_destroy(info);
      return failure;
    }
    body();
    jpeg_destroy(info);
    return kTqJpegOk;
  }

  static JpegErrorTrap* Of(jpeg_common_struct* info) { return reinterpret_cast<JpegErrorTrap*>(info->err); }
};
