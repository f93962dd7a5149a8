/*
 * Builds the version text from three parts: the program's own line, the frame-capture component's
 * answer and the JPEG codec module's answer. Failures become text rather than an error code, so
 * one part failing does not suppress the others. What the two modules say passes through
 * PrintableLines before it joins the report.
 */
#include "thumbnailer/VersionReport.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "common/PackageVersion.h"
#include "common/PrintableName.h"
#include "common/ResultCodes.h"
#include "framecapture/FrameCaptureInterface.h"
#include "platform/Win32.h"
#include "stillframe/JpegCodecLibrary.h"

namespace {

struct VersionsReleaser {
  void operator()(IComponentVersions* versions) const { versions->Release(); }
};

// A module's own lines, each printable; the text always ends in a line feed.
std::string PrintableLines(std::string_view text) {
  std::string lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines += PrintableName(text.substr(0, end)) + "\n";
    // Without a line feed end is npos, and end + 1 would wrap to 0 and loop forever. For "a\n\nb"
    // the steps remove 2, 1 and 1 characters, giving three lines.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

std::string ComponentVersions() {
  IComponentVersions* created = nullptr;
  const HRESULT result = CoCreateInstance(CLSID_FrameCapture, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IComponentVersions, reinterpret_cast<void**>(&created));
  if (FAILED(result) || created == nullptr) {
    return "frame-capture component: not available (" + FormatResultCode(result) + ")\n";
  }
  // From here on every return releases the component.
  const std::unique_ptr<IComponentVersions, VersionsReleaser> versions(created);
  // A few short lines; the component refuses rather than cut them.
  char text[4096];
  const HRESULT answered = versions->GetVersions(text, sizeof text);
  if (FAILED(answered)) return "frame-capture component: no versions (" + FormatResultCode(answered) + ")\n";
  // The length is capped at the buffer's 4096 bytes, so a missing terminator cannot carry the read
  // past it.
  return PrintableLines(std::string_view(text, strnlen(text, sizeof text)));
}

std::string CodecVersions() {
  const JpegCodecLibrary codec;
  // Asked first, so that a module that did not load is told apart from one that gives no versions.
  if (codec.Module() == nullptr) {
    return std::string("JPEG codec module: ") + JpegCodecLibrary::kCodecFileName + " was not loaded\n";
  }
  const std::string versions = codec.Versions();
  if (versions.empty()) return "JPEG codec module: no versions\n";
  return PrintableLines(versions);
}

}  // namespace

std::string VersionReport() {
  return std::string("thumbnailer ") + PackageVersion() + "\n" + ComponentVersions() + CodecVersions();
}
