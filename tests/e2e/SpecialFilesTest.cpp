// Sources and targets that are no regular files: refused at once, never a
// run that waits forever in open or read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "tests/support/AtomfixRun.h"
#include "tests/support/ClipMaker.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::ClipMaker;
using testsupport::ProcessResult;

// A broken refusal would hang: the run is ended after 20 s (status 124).
ProcessResult RunWithDeadline(const std::vector<std::string>& arguments) {
  // timeout reads its limit first and the program second, so the caller's arguments have to come
  // after both. The 124 of a run ended by the limit differs from the 3 and 4 the tests expect, so
  // a hang shows up as a failed status check.
  std::vector<std::string> command = {"20", testsupport::AtomfixPath()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return testsupport::RunProcess("timeout", command);
}

// Compares whole lines, so a longer line that merely contains the text does not count.
bool HasLine(const ProcessResult& result, const std::string& line) {
  for (const std::string& each : testsupport::SplitLines(result.out)) {
    if (each == line) return true;
  }
  return false;
}

// A bound socket in folder, closed when the test ends.
class BoundSocket {
 public:
  // bound_ keeps its false when either socket or bind fails, so the test needs just the one check
  // of Bound().
  explicit BoundSocket(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy adds no terminator. The zeroed address and the one byte held back from the size leave a
    // zero after the path.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (fd_ >= 0) bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  // Closing the descriptor does not remove the socket's name from the folder.
  ~BoundSocket() {
    if (fd_ >= 0) close(fd_);
  }
  bool Bound() const { return bound_; }

 private:
  // -1 when no socket could be made; then there is nothing to bind and nothing to close.
  int fd_;
  bool bound_ = false;
};

// make returns an empty string when the file could not be made, and the tests stop on that instead
// of running the program on an empty path.
struct SpecialCase {
  const char* name;
  // Makes the special file in folder and returns its path.
  std::function<std::string(const TempFolder&)> make;
};

// mkfifo fails on a name that exists, so a FIFO left by an earlier row has to be removed before
// this is called again in the same folder.
std::string MakeFifo(const TempFolder& folder) {
  const std::string path = folder / "fifo.mp4";
  return mkfifo(path.c_str(), 0644) == 0 ? path : std::string();
}

// The link row makes its own FIFO and so leaves two entries in the folder, the FIFO row leaves
// one, and the device row leaves the folder alone.
const SpecialCase kSpecialFiles[] = {
    {"Fifo", MakeFifo},
    {"LinkToFifo",
     [](const TempFolder& folder) {
       const std::string fifo = MakeFifo(folder);
       const std::string link = folder / "link.mp4";
       return !fifo.empty() && symlink(fifo.c_str(), link.c_str()) == 0 ? link : std::string();
     }},
    {"CharacterDevice", [](const TempFolder&) { return std::string("/dev/full"); }},
};

TEST(SpecialFilesTest, ASourceThatIsNoFileIsRefusedAtOnce) {
  TempFolder folder("special-source");
  for (const SpecialCase& special : kSpecialFiles) {
    SCOPED_TRACE(special.name);
    // Both names are cleared before each row because mkfifo and symlink refuse an existing name.
    // remove on a name that is not there, as in the first row, is no error.
    std::filesystem::remove(folder / "fifo.mp4");
    std::filesystem::remove(folder / "link.mp4");
    const std::string source = special.make(folder);
    ASSERT_FALSE(source.empty());
    // The first pass gives a source alone, the second asks for a rewrite as well; the refusal must
    // read the same, and out.mp4 must not appear.
    for (const bool rewrite : {false, true}) {
      std::vector<std::string> arguments = {"-source", source};
      if (rewrite) arguments.insert(arguments.end(), {"-target", folder / "out.mp4"});
      const ProcessResult run = RunWithDeadline(arguments);
      EXPECT_EQ(run.exitStatus, 3) << run.out;
      // The whole output is compared, so the refusal has to be the one line printed.
      EXPECT_EQ(run.out, "The source is not a regular file\n");
      EXPECT_FALSE(std::filesystem::exists(folder / "out.mp4"));
    }
  }
  // The table's rows return just a path, while this object has to keep its socket open until the
  // run below is over.
  BoundSocket socket(folder / "socket.mp4");
  ASSERT_TRUE(socket.Bound());
  const ProcessResult run = RunWithDeadline({"-source", folder / "socket.mp4"});
  EXPECT_EQ(run.exitStatus, 3) << run.out;
  EXPECT_EQ(run.out, "The source is not a regular file\n");
}

TEST(SpecialFilesTest, ATargetThatIsNoFileIsRefusedBeforeAnythingIsWritten) {
  SKIP_WITHOUT_FFMPEG();
  // The source is a real clip, so a refusal here is due to the target.
  const std::string clip =
      ClipMaker::Make("special-target.mp4", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-f",
                                             "lavfi", "-i", "sine=frequency=440:sample_rate=24000", "-t",
                                             "0.5", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"});
  ASSERT_FALSE(clip.empty());
  TempFolder folder("special-target");
  for (const SpecialCase& special : kSpecialFiles) {
    SCOPED_TRACE(special.name);
    std::filesystem::remove(folder / "fifo.mp4");
    std::filesystem::remove(folder / "link.mp4");
    const std::string target = special.make(folder);
    ASSERT_FALSE(target.empty());
    // Once with nobody at the other end of the FIFO, once with a reader.
    for (const bool withReader : {false, true}) {
      // O_NONBLOCK lets the read end of a FIFO open without waiting for a writer. With that reader
      // present, opening the FIFO for writing would succeed at once, so the refusal cannot depend
      // on the open failing or blocking.
      const int reader = withReader ? open(target.c_str(), O_RDONLY | O_NONBLOCK) : -1;
      const ProcessResult run = RunWithDeadline({"-source", clip, "-target", target});
      if (reader >= 0) close(reader);
      EXPECT_EQ(run.exitStatus, 4) << run.out;
      EXPECT_TRUE(HasLine(run, "Can't write to output file")) << run.out;
      // stat follows links: in the link row it reports the FIFO behind the link, or a regular file
      // if one had taken the place of either.
      struct stat info;
      ASSERT_EQ(stat(target.c_str(), &info), 0);
      EXPECT_FALSE(S_ISREG(info.st_mode)) << "the special file was replaced";
    }
    // Two is what the link row itself makes, fifo.mp4 and link.mp4; a third entry would come from
    // the program.
    EXPECT_LE(FolderEntries(folder.Path()).size(), 2u) << "a new file was left beside the target";
  }
}

}  // namespace
