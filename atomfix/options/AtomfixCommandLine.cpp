/*
 * Ties each option name to the field it fills and puts that single table to two uses: applying a
 * command line and printing the help. The constructor has set the defaults by the time a command
 * line is applied, so a field that no option names keeps its default. The help is built over a
 * fresh object of the same class, which keeps the defaults it prints in step with those a run
 * starts from. The table exists only during the call that uses it, so a new option needs its field
 * in the class and its row here, and both uses pick it up.
 */
#include "atomfix/options/AtomfixCommandLine.h"

#include "common/CommandLine.h"
#include "common/CommandLineUsage.h"
#include "common/ResultCodes.h"
#include "platform/Win32.h"

namespace {

// Hands use the option table over the fields of commandLine: the one list
// of atomfix's options, for the parser and the usage text alike. The order
// is the usage's; a value goes to every waiting option at once, so it
// changes nothing for the parser.
template <typename Use>
auto WithOptionTable(AtomfixCommandLine& commandLine, Use use) {
  // Rows hold the addresses of fields, so applying an option writes straight into commandLine,
  // which has to outlive the call. The kind of a row must match its field: asphori and aspvert are
  // uint16_t and take Number16Option. The rows for h and ? have no description of their own and
  // fill the same HelpWanted as help.
  AtomfixOptions& options = commandLine.Options;
  // Recorded pairs a number with its flag here, because the value alone cannot tell a setting
  // given from one left out: after -width 320 the width equals the default, yet it must win over
  // the source's. The settings timescale, vvbr, avbr and interlace have no flag in OptionsGiven,
  // so their rows go without Recorded.
  OptionsGiven& given = commandLine.Given;
  // The duration fields are filled by the rewrite; no option reaches them.
  const OptionEntry table[] = {
      Described(TextOption("source", &commandLine.SourcePath), "path",
                "MP4 file to read (required; again, or a pattern: many)"),
      // Every -source value, for a run over many files; the row above keeps
      // the last. One option of the usage with it.
      TextListOption("source", &commandLine.Sources),
      Described(TextOption("target", &commandLine.TargetPath), "path",
                "file to write; without it the source is only judged"),
      Described(FlagOption("reencode", &commandLine.Reencode), nullptr,
                "with -target or -stick: encode again what a PSP cannot play (any video container)"),
      Described(TextOption("firmware", &commandLine.FirmwareText), "X.YZ",
                "with -reencode: the system software to play on (3.30)"),
      Described(Recorded(NumberOption("width", &options.width), &given.width), "pixels", "picture width"),
      Described(Recorded(NumberOption("height", &options.height), &given.height), "pixels", "picture height"),
      Described(Recorded(NumberOption("frmrate", &options.frmrate), &given.frmrate), "n",
                "frame rate numerator"),
      Described(Recorded(NumberOption("frmscale", &options.frmscale), &given.frmscale), "n",
                "frame rate denominator"),
      Described(NumberOption("timescale", &options.timescale), "n", "time scale of the rewritten movie"),
      Described(Recorded(NumberOption("sampling", &options.sampling), &given.sampling), "Hz",
                "sound sampling rate"),
      Described(Recorded(NumberOption("channels", &options.channels), &given.channels), "n",
                "sound channel count"),
      Described(Recorded(NumberOption("vkbit", &options.vkbit), &given.vkbit), "kbit/s",
                "video bit rate; with -reencode the most it reaches (768)"),
      Described(Recorded(NumberOption("vmaxkbit", &options.vmaxkbit), &given.vmaxkbit), "kbit/s",
                "peak video bit rate"),
      Described(Recorded(NumberOption("akbit", &options.akbit), &given.akbit), "kbit/s", "sound bit rate"),
      Described(Recorded(NumberOption("amaxkbit", &options.amaxkbit), &given.amaxkbit), "kbit/s",
                "peak sound bit rate"),
      Described(Recorded(Number16Option("asphori", &options.asphori), &given.asphori), "n",
                "pixel aspect ratio, horizontal"),
      Described(Recorded(Number16Option("aspvert", &options.aspvert), &given.aspvert), "n",
                "pixel aspect ratio, vertical"),
      Described(FlagOption("vvbr", &options.vvbr), nullptr, "the video has a variable bit rate"),
      Described(FlagOption("avbr", &options.avbr), nullptr, "the sound has a variable bit rate"),
      Described(FlagOption("interlace", &options.interlace), nullptr, "the video is interlaced"),
      Described(FlagOption("brief", &commandLine.Brief), nullptr, "leave out the outline of the atoms"),
      // The stick mode (atomfix/stick).
      Described(TextOption("stick", &commandLine.StickRoot), "folder",
                "put each source on the Memory Stick whose root this is"),
      Described(TextOption("stickfolder", &commandLine.StickFolder), "dir",
                "VIDEO or MP_ROOT: the stick folder to use over the rule"),
      Described(FlagOption("anyway", &commandLine.Anyway), nullptr,
                "stick mode: copy a source a PSP cannot play as it is"),
      Described(NumberOption("maxsize", &commandLine.ThumbnailMaxBytes), "bytes",
                "stick mode: the largest thumbnail"),
      Described(TextOption("config", &commandLine.ConfigText), "text", "accepted and ignored"),
      Described(TextOption("map", &commandLine.MapText), "text", "accepted and ignored"),
      Described(FlagOption("help", &commandLine.HelpWanted), nullptr, "print this help and exit"),
      FlagOption("h", &commandLine.HelpWanted),
      FlagOption("?", &commandLine.HelpWanted),
      Described(FlagOption("version", &commandLine.VersionWanted), nullptr, "print the version and exit"),
  };
  // Passed on as an array, so a generic lambda taking const auto& still sees the number of rows.
  // The array is local: use must not return or keep anything that points into it.
  return use(table);
}

// What each status means, in the order of the statuses.
const ExitMeaning kExitMeanings[] = {
    {kPspCompatible, "a compatible file"},
    {S_OK, "the target written whole"},
    {kPspIncompatible, "an incompatible file"},
    {kAtomfixInvalidArguments, "invalid arguments"},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "the source was not found or is not a regular file"},
    {E_ACCESSDENIED, "the target cannot be written"},
    {kAtomfixMalformedInput, "the source is malformed"},
    {E_OUTOFMEMORY, "out of memory"},
};

}  // namespace

// Options() zeroes the record, whose fields have no initialisers; without it the bit rates and
// flags not assigned below would hold indeterminate values.
AtomfixCommandLine::AtomfixCommandLine() : Options() {
  Options.frmrate = kDefaultFrameRate;
  Options.frmscale = kDefaultFrameScale;
  Options.width = 320;
  Options.height = 240;
  Options.asphori = 1;
  Options.aspvert = 1;
  Options.sampling = 24000;
  Options.channels = 2;
  // With the default frame rate, one frame lasts 90000 * 1001 / 30000 = 3003 units, a whole
  // number.
  Options.timescale = 90000;
}

HRESULT AtomfixCommandLine::Parse() { return ParseText(CommandLineForOptions()); }

// Resets nothing beforehand, so options are laid over whatever the object already holds.
HRESULT AtomfixCommandLine::ParseText(const char* commandLine) {
  WithOptionTable(*this,
                  [commandLine](const auto& table) { return ApplyCommandLineOptions(commandLine, table); });
  // The entry routine ignores this status and looks at the fields, HelpWanted and VersionWanted
  // before the source path, so -help works without a -source.
  return S_OK;
}

std::string AtomfixCommandLine::Usage() {
  // Not the object that was parsed: for "-width 480 -help" the width shown as the default must
  // still be 320.
  AtomfixCommandLine defaults;
  const std::string options =
      WithOptionTable(defaults, [](const auto& table) { return OptionUsage(table, "the source's"); });
  return "Usage: atomfix -source in.mp4                  judge in.mp4 for the PSP\n"
         "       atomfix -source in.mp4 -target out.mp4 [-option value]...\n"
         "                                              rewrite it for the PSP\n"
         "       atomfix -source \"*.mp4\"... -stick folder | -target folder\n"
         "                                              many onto a stick or into a folder\n"
         "       atomfix -help | -version\n" +
         OptionRulesUsage() + options + ExitStatusUsage(kExitMeanings) + ManualPointer("atomfix");
}
