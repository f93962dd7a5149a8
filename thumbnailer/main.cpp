// thumbnailer: one still picture of a video file, as a JPEG of at most a
// given size.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "common/CommandLine.h"
#include "common/File.h"
#include "common/MemoryBuffer.h"
#include "common/PrintableName.h"
#include "common/ResultCodes.h"
#include "platform/Win32.h"
#include "stillframe/FrameCaptureClient.h"
#include "stillframe/JpegCodecLibrary.h"
#include "stillframe/WholeFileWrite.h"
#include "thumbnailer/ConsolePreview.h"
#include "thumbnailer/ThumbnailerOptions.h"

namespace {

constexpr int32_t kFrameBitsPerPixel = 24;

void PrintLine(const std::string& line) {
  fputs(line.c_str(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

std::string TextOf(const TextString& text) {
  return text.IsAbsent() ? std::string() : std::string(text.GetText());
}

// Baseline JPEG holds at most this many pixels a side (its 16-bit size
// fields, less what the encoder keeps for its blocks).
constexpr int32_t kJpegMaxSide = 65500;

std::string SizeText(int32_t width, int32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// width x height x 24 / 8 bytes, or 0 when either side is not positive or
// the product does not fit a signed 32-bit size.
int32_t FrameBytes(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  const int64_t bits = int64_t{width} * height * kFrameBitsPerPixel;
  if (bits > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(bits / 8);
}

// Allocates the frame buffer, or says why there is none: sizes of 0 or
// less, a frame whose bits overflow a signed 32-bit count, no memory.
[[nodiscard]] HRESULT AllocateFrame(int32_t width, int32_t height, MemoryBuffer* frame) {
  if (width <= 0 || height <= 0) {
    PrintLine("Frame not allocated: width and height must be 1 or more, not " + SizeText(width, height));
    return E_OUTOFMEMORY;
  }
  const int32_t bytes = FrameBytes(width, height);
  if (bytes <= 0) {
    PrintLine("Frame not allocated: " + SizeText(width, height) + " pixels of 24 bits are more than " +
              std::to_string(std::numeric_limits<int32_t>::max()) + " bits");
    return E_OUTOFMEMORY;
  }
  // Cleared, so that a sample shorter than the frame leaves black, not
  // whatever the memory held, below it. A capture without a sample fails
  // and the buffer is never shown or encoded.
  if (FAILED(frame->Resize(static_cast<uint64_t>(bytes), true, false))) {
    PrintLine("Out of memory: no frame buffer of " + std::to_string(bytes) + " bytes");
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void ShowPreview(const BYTE* frame, int32_t width, int32_t height) {
  HWND console = GetConsoleWindow();
  if (console != nullptr && IsWindowVisible(console)) DrawConsolePreview(console, frame, width, height);
}

// Writes the first size bytes of jpeg (none when size is 0) to a new file
// beside the target and renames it over the target once it is whole: a
// failed save leaves no partial JPEG and the old target as it was. Prints
// and returns the failure.
[[nodiscard]] HRESULT SaveToFile(const char* target, const BYTE* jpeg, int32_t size) {
  const HRESULT result = WriteWholeFile(target, jpeg, static_cast<uint32_t>(size));
  if (FAILED(result)) PrintLine("Save to file failed: " + FormatResultCode(result));
  return result;
}

// Encodes the frame to fit options.maxsize and writes it to the target. A
// target that cannot be written fails the run with that code; so does the
// lack of any JPEG, after the target was created empty, so that a caller
// never takes an empty file for a thumbnail.
[[nodiscard]] HRESULT MakeThumbnail(const ThumbnailerOptions& options, const BYTE* frame) {
  JpegCodecLibrary codec;
  MemoryBuffer jpeg;
  if (options.maxsize <= 0) {
    PrintLine("Output buffer not allocated: maxsize must be 1 or more, not " +
              std::to_string(options.maxsize));
    return E_OUTOFMEMORY;
  }
  if (FAILED(jpeg.Resize(static_cast<uint64_t>(options.maxsize), false, false))) {
    PrintLine("Out of memory: no output buffer of " + std::to_string(options.maxsize) + " bytes");
    return E_OUTOFMEMORY;
  }
  const int32_t size = codec.EncodeToSize(frame, jpeg.Data(), options.width, options.height,
                                          kFrameBitsPerPixel, options.maxsize, options.quant);
  PrintLine("Thumbnail save to '" + PrintableName(TextOf(options.target)) + "'");
  RETURN_IF_FAILED(SaveToFile(options.target.GetText(), jpeg.Data(), size));
  if (size > 0) return S_OK;
  if (codec.Module() == nullptr) {
    PrintLine("No JPEG could be made: the codec module " + std::string(JpegCodecLibrary::kCodecFileName) +
              " was not loaded");
  } else {
    PrintLine("No JPEG of at most " + std::to_string(options.maxsize) + " bytes could be made");
  }
  return kThumbnailerNoJpeg;
}

[[nodiscard]] HRESULT RunThumbnailer() {
  PrintLine("thumbnailer");
  ThumbnailerOptions options;
  options.Parse(CommandLineForOptions());
  if (options.source.Length() == 0) {
    PrintLine("invalid argument");
    return kThumbnailerInvalidArgument;
  }
  // Without COM the component cannot be created, and that failure is reported.
  (void)CoInitialize(nullptr);

  MemoryBuffer frame;
  RETURN_IF_FAILED(AllocateFrame(options.width, options.height, &frame));
  // Refused before the capture: no JPEG could hold the picture.
  if (!options.target.IsAbsent() && (options.width > kJpegMaxSide || options.height > kJpegMaxSide)) {
    PrintLine("Invalid size: a JPEG is at most " + std::to_string(kJpegMaxSide) +
              " pixels wide and high, not " + SizeText(options.width, options.height));
    return kThumbnailerInvalidArgument;
  }
  PrintLine("Path: " + PrintableName(TextOf(options.source)));

  FrameCaptureClient client;
  const HRESULT captured =
      client.Capture(options.source.GetText(), frame.Data(), options.width, options.height);
  if (captured == FrameCaptureClient::kSourcePathTooLong) {
    PrintLine("The source path is too long");
    return kThumbnailerInvalidArgument;
  }
  if (FAILED(captured)) {
    PrintLine("Analyze failure: " + FormatResultCode(captured));
    // The one failure of the component's lookup that the code alone does
    // not explain: the POSIX registry file is read up to 1 MiB.
    if (captured == HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)) {
      PrintLine("The registry file is larger than 1 MiB and was not read");
    }
    return kThumbnailerCaptureFailed;
  }
  ShowPreview(frame.Data(), options.width, options.height);

  const HRESULT result = options.target.IsAbsent() ? S_OK : MakeThumbnail(options, frame.Data());
  CoUninitialize();
  return result;
}

}  // namespace

int main() { return ExitStatusFromResult(RunThumbnailer()); }
