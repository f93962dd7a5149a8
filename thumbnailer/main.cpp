// thumbnailer: one still picture of a video file, as a JPEG of at most a
// given size, or as a PNG.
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
#include "thumbnailer/ConsolePreview.h"
#include "thumbnailer/PngCodecLibrary.h"
#include "thumbnailer/ThumbnailTarget.h"
#include "thumbnailer/ThumbnailerOptions.h"
#include "thumbnailer/VersionReport.h"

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

// The frame's size: the one asked for, or the box the picture is fitted in.
struct FrameBox {
  int32_t width;
  int32_t height;
  bool fit;  // the component fits the picture's shape into width x height
};

FrameBox BoxOf(const ThumbnailerOptions& options) {
  if (options.size > 0) return {options.size, options.size, true};
  return {options.width, options.height, false};
}

// A target named *.png, in any case, gets a PNG; any other a JPEG.
bool IsPngTarget(const TextString& target) {
  const std::string name = TextOf(target);
  if (name.size() < 4) return false;
  std::string extension = name.substr(name.size() - 4);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == ".png";
}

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
  if (FAILED(frame->Resize(static_cast<uint64_t>(bytes), ResizeFlags::kZeroFill))) {
    PrintLine("Out of memory: no frame buffer of " + std::to_string(bytes) + " bytes");
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void ShowPreview(const BYTE* frame, int32_t width, int32_t height) {
  HWND console = GetConsoleWindow();
  if (console != nullptr && IsWindowVisible(console)) DrawConsolePreview(console, frame, width, height);
}

// Writes the first size bytes of the picture (none when size is 0) to the
// target, whole or not at all (thumbnailer/ThumbnailTarget.h): a failed save
// leaves no partial picture and the old target as it was. Prints and
// returns the failure.
[[nodiscard]] HRESULT SaveToFile(const char* target, const BYTE* picture, uint64_t size) {
  const HRESULT result = WriteThumbnailTarget(target, picture, size);
  if (FAILED(result)) PrintLine("Save to file failed: " + FormatResultCode(result));
  return FAILED(result) ? result : S_OK;
}

// Encodes the frame as a PNG and writes it to the target. -maxsize does not
// bound it: a PNG has no quality to trade for size. Without a PNG the target
// is left as it was and the run fails.
[[nodiscard]] HRESULT MakePng(const ThumbnailerOptions& options, const BYTE* frame, int32_t width,
                              int32_t height) {
  PngCodecLibrary codec;
  MemoryBuffer png;
  uint64_t size = 0;
  const HRESULT encoded = codec.Encode(frame, width, height, &png, &size);
  if (encoded == E_OUTOFMEMORY) {
    PrintLine("Out of memory: no room for the PNG");
    return E_OUTOFMEMORY;
  }
  if (FAILED(encoded)) {
    if (codec.Module() == nullptr) {
      PrintLine("No PNG could be made: the codec module " + std::string(PngCodecLibrary::kCodecFileName) +
                " was not loaded");
    } else {
      PrintLine("No PNG could be made");
    }
    return kThumbnailerNoJpeg;
  }
  PrintLine("Thumbnail save to '" + PrintableName(TextOf(options.target)) + "'");
  return SaveToFile(options.target.GetText(), png.Data(), size);
}

// Encodes the frame to fit options.maxsize and writes it to the target. A
// target that cannot be written fails the run with that code; so does the
// lack of any JPEG, after the target was created empty, so that a caller
// never takes an empty file for a thumbnail.
[[nodiscard]] HRESULT MakeJpeg(const ThumbnailerOptions& options, const BYTE* frame, int32_t width,
                               int32_t height) {
  JpegCodecLibrary codec;
  MemoryBuffer jpeg;
  if (options.maxsize <= 0) {
    PrintLine("Output buffer not allocated: maxsize must be 1 or more, not " +
              std::to_string(options.maxsize));
    return E_OUTOFMEMORY;
  }
  if (FAILED(jpeg.Resize(static_cast<uint64_t>(options.maxsize), ResizeFlags::kDiscard))) {
    PrintLine("Out of memory: no output buffer of " + std::to_string(options.maxsize) + " bytes");
    return E_OUTOFMEMORY;
  }
  const int32_t size = codec.EncodeToSize(frame, jpeg.Data(), width, height, kFrameBitsPerPixel,
                                          options.maxsize, options.quant);
  PrintLine("Thumbnail save to '" + PrintableName(TextOf(options.target)) + "'");
  RETURN_IF_FAILED(SaveToFile(options.target.GetText(), jpeg.Data(), static_cast<uint64_t>(size)));
  if (size > 0) return S_OK;
  if (codec.Module() == nullptr) {
    PrintLine("No JPEG could be made: the codec module " + std::string(JpegCodecLibrary::kCodecFileName) +
              " was not loaded");
  } else {
    PrintLine("No JPEG of at most " + std::to_string(options.maxsize) + " bytes could be made");
  }
  return kThumbnailerNoJpeg;
}

// Answers -help or -version instead of a run, before the first line of a
// run is printed. False when neither was asked for.
bool AnswerQuestion(const ThumbnailerOptions& options) {
  if (options.helpWanted == 0 && options.versionWanted == 0) return false;
  std::string text;
  if (options.helpWanted != 0) {
    text = ThumbnailerOptions::Usage();
  } else {
    // Without COM the component cannot be created, and its line says so.
    const HRESULT com = CoInitialize(nullptr);
    text = VersionReport();
    if (SUCCEEDED(com)) CoUninitialize();
  }
  fputs(text.c_str(), stdout);
  fflush(stdout);
  return true;
}

[[nodiscard]] HRESULT RunThumbnailer() {
  ThumbnailerOptions options;
  options.Parse(CommandLineForOptions());
  if (AnswerQuestion(options)) return S_OK;
  PrintLine("thumbnailer");
  if (options.source.Length() == 0) {
    PrintLine("invalid argument");
    // Standard output stays the two lines that scripts read.
    fputs("Try 'thumbnailer -help'.\n", stderr);
    return kThumbnailerInvalidArgument;
  }
  // Without COM the component cannot be created, and that failure is reported.
  (void)CoInitialize(nullptr);

  const FrameBox box = BoxOf(options);
  MemoryBuffer frame;
  RETURN_IF_FAILED(AllocateFrame(box.width, box.height, &frame));
  // Refused before the capture: no picture of the target's format could hold it.
  const bool png = IsPngTarget(options.target);
  const int32_t maxSide = png ? kTqPngMaxDimension : kJpegMaxSide;
  if (!options.target.IsAbsent() && (box.width > maxSide || box.height > maxSide)) {
    PrintLine(std::string("Invalid size: a ") + (png ? "PNG" : "JPEG") + " is at most " +
              std::to_string(maxSide) + " pixels wide and high, not " + SizeText(box.width, box.height));
    return kThumbnailerInvalidArgument;
  }
  PrintLine("Path: " + PrintableName(TextOf(options.source)));
  // A JPEG put in the place of its own source would destroy the video,
  // whichever link or path names it twice. The target is asked first: when
  // there is none yet, the source is opened by the capture alone.
  if (!options.target.IsAbsent() && IsSameFile(options.target.GetText(), options.source.GetText())) {
    PrintLine("Save to file failed: " + FormatResultCode(E_ACCESSDENIED));
    return E_ACCESSDENIED;
  }

  FrameCaptureClient client;
  const HRESULT captured = client.Capture(options.source.GetText(), frame.Data(), box.width, box.height,
                                          box.fit ? kCaptureFrameFitBox : kCaptureFrameExact);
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
  // A component that knows no box delivers the box itself.
  const int32_t width = client.Info().frameWidth > 0 ? client.Info().frameWidth : box.width;
  const int32_t height = client.Info().frameHeight > 0 ? client.Info().frameHeight : box.height;
  ShowPreview(frame.Data(), width, height);

  HRESULT result = S_OK;
  if (!options.target.IsAbsent()) {
    result =
        png ? MakePng(options, frame.Data(), width, height) : MakeJpeg(options, frame.Data(), width, height);
  }
  CoUninitialize();
  return result;
}

}  // namespace

int main() { return ExitStatusFromResult(RunThumbnailer()); }
