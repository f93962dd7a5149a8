/*
 * Keeps the thumbnailer's options in one table that serves two jobs, so the words the parser
 * accepts and those the help prints cannot drift apart. Each entry holds the address of a field in
 * the options object it was built for. Parse builds the table over its own object, so values land
 * in that object's fields. Usage builds it over a fresh object and only turns it into text, then
 * adds the exit statuses.
 */
#include "thumbnailer/ThumbnailerOptions.h"

#include "common/CommandLine.h"
#include "common/CommandLineUsage.h"
#include "common/ResultCodes.h"

namespace {

// Hands use the option table over the fields of options: the one list of
// the thumbnailer's options, for the parser and the usage text alike. A
// value goes to every waiting option at once, so the order is the usage's.
template <typename Use>
auto WithOptionTable(ThumbnailerOptions& options, Use use) {
  // The entries point into options, and the table itself lives only for this call. The words help,
  // h and ? share one field, so whichever is given sets helpWanted.
  const OptionEntry table[] = {
      Described(TextOption("source", &options.source), "path",
                "video file to take the frame from (required)"),
      Described(TextOption("target", &options.target), "path",
                "JPEG file to write (a PNG when it ends in .png); without it no picture is made"),
      Described(NumberOption("size", &options.size), "pixels",
                "longest side, the shape kept; 0: -width and -height"),
      Described(NumberOption("width", &options.width), "pixels", "picture width"),
      Described(NumberOption("height", &options.height), "pixels", "picture height"),
      Described(NumberOption("maxsize", &options.maxsize), "bytes", "largest JPEG accepted"),
      Described(NumberOption("quant", &options.quant), "scale", "first quantizer scale tried"),
      Described(TextOption("config", &options.config), "text", "accepted and ignored"),
      Described(TextOption("map", &options.map), "text", "accepted and ignored"),
      Described(FlagOption("help", &options.helpWanted), nullptr, "print this help and exit"),
      FlagOption("h", &options.helpWanted),
      FlagOption("?", &options.helpWanted),
      Described(FlagOption("version", &options.versionWanted), nullptr,
                "print the versions, the libraries' too, and exit"),
  };
  // The table goes out of scope on return, so use must hand back a value that does not refer to
  // it, as the string in Usage does.
  return use(table);
}

// What each status means, in the order of the statuses.
const ExitMeaning kExitMeanings[] = {
    {S_OK, "the frame was taken, and with -target the JPEG or PNG written"},
    {kThumbnailerInvalidArgument, "invalid argument, a size no JPEG holds, or too long a source path"},
    {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), "the target's folder does not exist"},
    {E_ACCESSDENIED, "the target cannot be written"},
    {kThumbnailerCaptureFailed, "no frame could be taken from the source"},
    {E_OUTOFMEMORY, "out of memory, or a size of 0 or less"},
    {kThumbnailerNoJpeg, "no JPEG fits -maxsize, or no codec module was found"},
};

}  // namespace

void ThumbnailerOptions::Parse(const char* commandLine) {
  // Nothing resets the fields first, and whatever the parser returns is dropped here; the caller
  // learns the outcome from the fields alone.
  WithOptionTable(*this,
                  [commandLine](const auto& table) { return ApplyCommandLineOptions(commandLine, table); });
}

std::string ThumbnailerOptions::Usage() {
  // Untouched by any command line, so the values shown are the member initialisers, such as 160
  // for width and 120 for height.
  ThumbnailerOptions defaults;
  const std::string options =
      WithOptionTable(defaults, [](const auto& table) { return OptionUsage(table, nullptr); });
  return "Usage: thumbnailer -source clip -target thumb.jpg [-option value]...\n"
         "       thumbnailer -help | -version\n" +
         OptionRulesUsage() + options + ExitStatusUsage(kExitMeanings) + ManualPointer("thumbnailer");
}
