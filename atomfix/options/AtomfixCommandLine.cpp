#include "atomfix/options/AtomfixCommandLine.h"

#include "common/CommandLine.h"
#include "platform/Win32.h"

AtomfixCommandLine::AtomfixCommandLine() : Options() {
  Options.frmrate = 30000;
  Options.frmscale = 1001;
  Options.width = 320;
  Options.height = 240;
  Options.asphori = 1;
  Options.aspvert = 1;
  Options.sampling = 24000;
  Options.channels = 2;
  Options.timescale = 90000;
}

HRESULT AtomfixCommandLine::Parse() { return ParseText(CommandLineForOptions()); }

HRESULT AtomfixCommandLine::ParseText(const char* commandLine) {
  // The duration fields are filled by the rewrite; no option reaches them.
  const OptionEntry table[] = {
      TextOption("config", &ConfigText),
      TextOption("map", &MapText),
      TextOption("source", &SourcePath),
      TextOption("target", &TargetPath),
      Recorded(NumberOption("width", &Options.width), &Given.width),
      Recorded(NumberOption("height", &Options.height), &Given.height),
      Recorded(NumberOption("vkbit", &Options.vkbit), &Given.vkbit),
      Recorded(NumberOption("vmaxkbit", &Options.vmaxkbit), &Given.vmaxkbit),
      Recorded(NumberOption("akbit", &Options.akbit), &Given.akbit),
      Recorded(NumberOption("amaxkbit", &Options.amaxkbit), &Given.amaxkbit),
      Recorded(Number16Option("asphori", &Options.asphori), &Given.asphori),
      Recorded(Number16Option("aspvert", &Options.aspvert), &Given.aspvert),
      Recorded(NumberOption("sampling", &Options.sampling), &Given.sampling),
      Recorded(NumberOption("channels", &Options.channels), &Given.channels),
      Recorded(NumberOption("frmrate", &Options.frmrate), &Given.frmrate),
      Recorded(NumberOption("frmscale", &Options.frmscale), &Given.frmscale),
      NumberOption("timescale", &Options.timescale),
      FlagOption("vvbr", &Options.vvbr),
      FlagOption("avbr", &Options.avbr),
      FlagOption("interlace", &Options.interlace),
      TextListOption("source", &Sources),
      TextOption("stick", &StickRoot),
      TextOption("stickfolder", &StickFolder),
      FlagOption("anyway", &Anyway),
      NumberOption("maxsize", &ThumbnailMaxBytes),
  };
  ApplyCommandLineOptions(commandLine, table);
  return S_OK;
}
