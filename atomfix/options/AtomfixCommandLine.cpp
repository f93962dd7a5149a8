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
      NumberOption("width", &Options.width),
      NumberOption("height", &Options.height),
      NumberOption("vkbit", &Options.vkbit),
      NumberOption("vmaxkbit", &Options.vmaxkbit),
      NumberOption("akbit", &Options.akbit),
      NumberOption("amaxkbit", &Options.amaxkbit),
      Number16Option("asphori", &Options.asphori),
      Number16Option("aspvert", &Options.aspvert),
      NumberOption("sampling", &Options.sampling),
      NumberOption("channels", &Options.channels),
      NumberOption("frmrate", &Options.frmrate),
      NumberOption("frmscale", &Options.frmscale),
      NumberOption("timescale", &Options.timescale),
      FlagOption("vvbr", &Options.vvbr),
      FlagOption("avbr", &Options.avbr),
      FlagOption("interlace", &Options.interlace),
  };
  ApplyCommandLineOptions(commandLine, table);
  return S_OK;
}
